#pragma once
#include <optional>
#include <string>

namespace tessellor::platform {

// Finds a program as the Windows build does, less the Windows folders: the
// folder of the running executable first, then each absolute folder of
// PATH, never the current folder. A name that holds a slash is taken as it
// stands.
std::optional<std::string> find_program(const std::string& name);

}  // namespace tessellor::platform
