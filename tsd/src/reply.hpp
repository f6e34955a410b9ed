#pragma once

#include <string>
#include <string_view>

namespace tsd {

// The reply line for one request line, whatever that line holds.
std::string reply_line(std::string_view request_line);

}  // namespace tsd
