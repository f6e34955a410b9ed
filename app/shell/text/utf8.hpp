#pragma once
#include <string>
#include <string_view>

namespace tessellor::text {

bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, putting U+FFFD in place of each invalid sequence (the
// longest prefix of a sequence that could still have been valid counts as
// one), and returns UTF-8.
std::string utf8_lossy(std::string_view bytes);

// The characters with Unicode's White_Space property.
bool is_white_space(char32_t code_point);

// The text with leading and trailing White_Space removed; the input must be
// valid UTF-8.
std::string_view trim_white_space(std::string_view utf8);

}  // namespace tessellor::text
