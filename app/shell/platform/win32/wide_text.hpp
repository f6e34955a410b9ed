#pragma once
// Windows speaks UTF-16, the shell UTF-8: conversions at the boundary.

#include <string>
#include <string_view>

namespace tessellor::platform {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// Whether every surrogate stands in a proper pair.
bool is_well_formed_utf16(std::wstring_view text);

// UTF-8 for well-formed text; an unpaired surrogate is encoded on its own
// (three bytes, as if it were a character), so nothing is lost.
std::string to_utf8(std::wstring_view text);

}  // namespace tessellor::platform
