#pragma once
// The stand-ins' report of the console they were started with, for the
// tests that check which children run hidden: a hidden child
// (CREATE_NO_WINDOW) gets a console of its own with no window, where one
// started plainly shares the starter's console or, like it, has none.
// Each start appends one line, "<state> <label>", to the file that
// TESSELLOR_CONSOLE_RECORD names, if it names one.

#include <windows.h>

#include <string>
#include <string_view>

namespace tessellor::testing_support {

// "own" (a console of its own, no window), "none", "shared" (other
// processes attached too) or "window" (a console with a window).
inline std::string console_state() {
  DWORD processes[64];
  const DWORD count = GetConsoleProcessList(processes, 64);
  if (count == 0) return "none";
  if (GetConsoleWindow() != nullptr) return "window";
  if (count == 1 && processes[0] == GetCurrentProcessId()) return "own";
  return "shared";
}

inline void append_console_record(std::string_view label) {
  wchar_t path[32768];
  const DWORD length = GetEnvironmentVariableW(L"TESSELLOR_CONSOLE_RECORD", path, 32768);
  if (length == 0 || length >= 32768) return;
  const std::string line = console_state() + " " + std::string(label) + "\n";
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace tessellor::testing_support
