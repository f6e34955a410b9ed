// A Windows child for the process tests:
//   test_child args [...]    writes the arguments it received, as both
//                            CommandLineToArgvW and the C runtime split its
//                            command line, to standard output
//   test_child cat           copies standard input to standard output
//   test_child exit <code>   ends with that exit code
//   test_child wait          waits until its standard input ends, then
//                            ends with 7
//   test_child sleep         sleeps for a minute
//   test_child where         writes the path of its own executable
//   test_child spawn <program> [argument...]
//                            starts the program as the shell would, its
//                            streams inherited, and ends with its exit
//                            code; writes "spawn failed: <error>" and ends
//                            with 99 when it cannot be started
// Output goes through the handles, never the C runtime's text mode, so no
// line feed turns into CR LF.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "platform/win32/wide_text.hpp"
#include "windows/argument_record.hpp"

namespace {

using tessellor::platform::to_utf8;
using tessellor::testing_support::record_arguments;

void write_out(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) ExitProcess(3);
    bytes.remove_prefix(written);
  }
}

// Reads standard input to its end; copies it to the output when asked to.
void drain_input(bool copy) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[65536];
  DWORD got;
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0)
    if (copy) write_out(std::string_view(buffer, got));
}

}  // namespace

int wmain(int argc, wchar_t** crt_argv) {
  int count;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring_view mode = count > 1 ? argv[1] : L"";
  if (mode == L"args") {
    // Both splits, the C runtime's after the Shell's, each whole.
    std::vector<std::string> shell, crt;
    for (int i = 0; i < count; ++i) shell.push_back(to_utf8(argv[i]));
    for (int i = 0; i < argc; ++i) crt.push_back(to_utf8(crt_argv[i]));
    const std::string first = record_arguments(shell), second = record_arguments(crt);
    write_out(std::to_string(first.size()) + "\n" + first + second);
    return 0;
  }
  if (mode == L"cat") {
    drain_input(true);
    return 0;
  }
  if (mode == L"exit" && count > 2) return std::wcstol(argv[2], nullptr, 10);
  if (mode == L"wait") {
    drain_input(false);
    return 7;
  }
  if (mode == L"where") {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    write_out(to_utf8(std::wstring_view(path, length)));
    return 0;
  }
  if (mode == L"spawn" && count > 2) {
    tessellor::platform::Command command;
    command.program = to_utf8(argv[2]);
    for (int i = 3; i < count; ++i) command.args.push_back(to_utf8(argv[i]));
    auto child = tessellor::platform::spawn(command);
    if (!child) {
      write_out("spawn failed: " + child.error());
      return 99;
    }
    auto code = child->process.wait();
    return code ? *code : 98;
  }
  if (mode == L"sleep") {
    Sleep(60000);
    return 0;
  }
  return 2;
}
