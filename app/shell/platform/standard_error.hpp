#pragma once
#include <string_view>

#include "platform/result.hpp"

namespace tessellor::platform {

// Writes the text to the process's standard error whole, in one unbuffered
// write under the stream's own lock, so lines from different threads never
// mix. Succeeds silently when the process has no standard error.
Result<void> write_standard_error(std::string_view text);

// On POSIX, puts the null device on each of descriptors 0 to 2 that is
// closed. A closed one would otherwise be handed to the next file the
// process opens (the display's socket, a pipe), and everything meant for
// standard error would land there. Run first thing, before anything opens a
// file. Windows never hands a missing standard handle to another file:
// nothing to do there.
void open_missing_standard_streams();

}  // namespace tessellor::platform
