#pragma once
#include <string>

#include "platform/result.hpp"

namespace tessellor {

// Opens an https address in the user's browser through explorer.exe.
Result<void> open_url(std::string url);

}  // namespace tessellor
