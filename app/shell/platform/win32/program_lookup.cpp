/*
 * Finds a program given by bare name by checking a fixed list of folders in order and returning
 * the first path that names an existing non-folder file. search_folders builds that list fresh on
 * each call: the executable's folder, the system folder, the Windows folder, then PATH's absolute
 * entries.
 */
#include "platform/win32/program_lookup.hpp"

#include <string_view>
#include <vector>
#include <windows.h>

namespace tessellor::platform {
namespace {

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // When the path is cut short, the returned length equals the buffer size, so the buffer
    // doubles (260, 520, …) until it fits. Zero gives an empty folder, which find_program skips.
    path.resize(path.size() * 2);  // cut short: the path is longer
  }
  const auto separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// GetSystemDirectoryW and GetWindowsDirectoryW: the size first, then the text.
std::wstring system_folder(UINT(WINAPI* get)(LPWSTR, UINT)) {
  const UINT size = get(nullptr, 0);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const UINT length = get(folder.data(), size);
  // The first call counts the terminator and the second does not. A length at or above size means
  // the folder changed between calls, and it is dropped.
  if (length == 0 || length >= size) return {};
  folder.resize(length);
  return folder;
}

std::wstring path_variable() {
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"PATH", value.data(), size);
  // A missing or empty PATH, or one that grew between the two calls, adds no folders.
  if (length == 0 || length >= size) return {};
  value.resize(length);
  return value;
}

// "C:\…" or "\\server\…". A relative entry ("", ".", "bin", "C:bin") would
// be read against the current folder.
bool is_absolute(std::wstring_view folder) {
  if (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) return true;
  return folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') && (folder[1] == L'\\' || folder[1] == L'/');
}

std::vector<std::wstring> search_folders() {
  std::vector<std::wstring> folders = {executable_folder(), system_folder(GetSystemDirectoryW),
                                       system_folder(GetWindowsDirectoryW)};
  const std::wstring path = path_variable();
  std::wstring_view rest = path;
  while (!rest.empty()) {
    const auto semicolon = rest.find(L';');
    std::wstring_view entry = rest.substr(0, semicolon);
    // Splitting C:\a;;bin gives C:\a, an empty entry and bin; only C:\a survives is_absolute.
    rest = semicolon == std::wstring_view::npos ? std::wstring_view() : rest.substr(semicolon + 1);
    // Windows lets an entry stand in double quotes.
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    if (is_absolute(entry)) folders.emplace_back(entry);
  }
  return folders;
}

}  // namespace

std::optional<std::wstring> find_program(const std::wstring& name) {
  if (name.empty()) return std::nullopt;
  // Any slash, backslash or colon marks a path, which is returned unchecked even when no file
  // exists there.
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;

  // Only a name with no dot gets .exe: tool becomes tool.exe, but tool.v2 is looked for as it
  // stands.
  const std::wstring file = name.find(L'.') == std::wstring::npos ? name + L".exe" : name;
  for (std::wstring folder : search_folders()) {
    if (folder.empty()) continue;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    if (is_file(folder + file)) return folder + file;
  }
  return std::nullopt;
}

}  // namespace tessellor::platform
