#pragma once
#include <string_view>

#include "platform/result.hpp"

namespace tessellor::platform {

// Writes the text to the process's standard error whole, in one unbuffered
// write under the stream's own lock, so lines from different threads never
// mix. Succeeds silently when the process has no standard error.
Result<void> write_standard_error(std::string_view text);

}  // namespace tessellor::platform
