#pragma once
// Under Wine, every Windows file is also a file of the Linux host: these give
// its host path, the way WSL reaches Windows drives through its own mounts.

#include <optional>
#include <string>
#include <string_view>

namespace tessellor::testing_support {

// Whether the text is an absolute Windows path ("C:\..." or "C:/...").
bool is_windows_path(std::wstring_view text);

// The host path of a Windows path (UTF-8), or nothing when Wine cannot tell
// or this is no Wine.
std::optional<std::string> unix_path(std::wstring_view windows_path);

}  // namespace tessellor::testing_support
