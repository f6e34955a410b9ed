#pragma once
#include <optional>
#include <string>

namespace tessellor::platform {

// Finds a program named without a folder in the folder of the running
// executable, then the system folder, then the Windows folder, then each
// absolute folder of PATH; never in the current folder, where anyone who
// chose where the shell starts could plant a program of the same name. A
// name without an extension gets ".exe". A name with a folder (a backslash,
// a slash or a drive) is taken as it stands. Nothing when no such file is
// found.
std::optional<std::wstring> find_program(const std::wstring& name);

}  // namespace tessellor::platform
