#pragma once

#include <string>
#include <string_view>

namespace tsd {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed part replaced by U+FFFD, one replacement
// per maximal ill-formed subpart (the Unicode-recommended practice).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace tsd
