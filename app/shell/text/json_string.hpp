#pragma once
#include <string>
#include <string_view>

namespace tessellor::text {

// The text as a JSON string literal. The input must be valid UTF-8; only
// the quote, the backslash and control characters are escaped.
std::string json_string(std::string_view utf8);

}  // namespace tessellor::text
