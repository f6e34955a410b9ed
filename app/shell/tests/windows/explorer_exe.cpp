// Stands in for explorer.exe in the tests under Wine: records the arguments
// it was given (as Windows split its command line) into the file that
// TESSELLOR_EXPLORER_RECORD names, whole or not at all, and opens nothing.
// Its console goes to the console record (console_record.hpp).
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/win32/wide_text.hpp"
#include "windows/argument_record.hpp"
#include "windows/console_record.hpp"

int wmain() {
  tessellor::testing_support::append_console_record("explorer");
  int argc;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tessellor::platform::to_utf8(argv[i]));
  const std::string record = tessellor::testing_support::record_arguments(args);

  wchar_t path[32768];
  const DWORD length = GetEnvironmentVariableW(L"TESSELLOR_EXPLORER_RECORD", path, 32768);
  if (length == 0 || length >= 32768) return 1;
  const std::wstring final_path = path;
  const std::wstring partial = final_path + L".partial";
  const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written;
  const bool whole = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) &&
                     written == record.size();
  CloseHandle(file);
  if (!whole || !MoveFileExW(partial.c_str(), final_path.c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;
  return 0;
}
