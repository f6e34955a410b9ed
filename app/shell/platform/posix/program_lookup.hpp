#pragma once
#include <optional>
#include <string>

namespace tessellor::platform {

// Finds a program the way the shell's home platform does: the folder of
// the running executable first, then each folder of PATH. A name that
// holds a slash is taken as it stands.
std::optional<std::string> find_program(const std::string& name);

}  // namespace tessellor::platform
