#include "platform/environment.hpp"

#include <windows.h>

#include "platform/win32/wide_text.hpp"

namespace tessellor::platform {

// Read as UTF-16, the way Windows keeps it: a value may hold unpaired
// surrogates, which no UTF-8 text can carry.
std::optional<EnvironmentValue> environment_variable(std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is also the length of a value that is present but empty.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      value.clear();
      break;
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // the size needed, terminator included
  }
  return EnvironmentValue{to_utf8(value), is_well_formed_utf16(value)};
}

}  // namespace tessellor::platform
