/*
 * Gives the Linux host path of a Windows path by calling Wine's wine_get_unix_file_name export
 * from kernel32, found once per process; outside Wine the export is absent and nothing is
 * returned.
 */
#include "windows/unix_path.hpp"

#include <windows.h>

namespace tessellor::testing_support {

bool is_windows_path(std::wstring_view text) {
  // E.g. "c:/x" passes, while "C:" is too short and "\\server" lacks the drive letter.
  return text.size() >= 3 && ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) &&
         text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
}

std::optional<std::string> unix_path(std::wstring_view windows_path) {
  // Wine's own export; Windows has no such thing.
  using Convert = char*(CDECL*)(const wchar_t*);
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return std::nullopt;
  char* path = convert(std::wstring(windows_path).c_str());
  if (path == nullptr) return std::nullopt;
  std::string result = path;
  // The returned string lives on the process heap, so it is copied first and then freed there.
  HeapFree(GetProcessHeap(), 0, path);
  return result;
}

}  // namespace tessellor::testing_support
