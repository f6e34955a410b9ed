/*
 * Tests process starting on Windows by running copies of test_child.exe in its different modes and
 * checking what comes back: arguments as both the Shell and the C runtime split them, bytes
 * through pipes, exit codes, termination, which handles are inherited and closed, error texts and
 * program lookup. arguments_seen carries most argument tests: it starts the child in "args" mode,
 * parses the two length-framed argument records it prints, and strips the program name and mode.
 * The WindowsProgramLookup fixture moves the current folder and PATH so that lookup can be checked
 * against planted copies of the child.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/win32/program_lookup.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/windows_command_line.hpp"
#include "support/scratch.hpp"
#include "windows/argument_record.hpp"
#include "windows/hard_arguments.hpp"
#include "windows/windows_support.hpp"

namespace tessellor::platform {
namespace {

using testing_support::eventually;
using testing_support::hard_arguments;
using testing_support::names_a_closed_pipe;
using testing_support::random_arguments;
using testing_support::read_argument_record;
using testing_support::scratch_folder;
using testing_support::ScopedWideEnvironment;
using testing_support::utf8;

// The test child sits beside this test program, where Windows looks first.
Command child_command(std::vector<std::string> args) {
  Command command;
  command.program = "test_child.exe";
  command.args = std::move(args);
  return command;
}

// What the child received, as the Shell's and the C runtime's splits saw it.
std::pair<std::vector<std::string>, std::vector<std::string>> arguments_seen(const std::vector<std::string>& args) {
  auto command = child_command(args);
  // The mode goes first, so the child's own split starts with its program name and then "args";
  // that is why two entries are dropped from each record below.
  command.args.insert(command.args.begin(), "args");
  command.out = Stdio::piped;
  command.hidden = true;
  auto child = spawn(command);
  EXPECT_TRUE(child) << child.error();
  if (!child) return {};
  // Reading to the end before waiting matters: a child whose output fills the pipe would block on
  // writing, and a wait first would never return.
  auto output = child->stdout_pipe->read_to_end();
  EXPECT_EQ(child->process.wait().value(), 0);
  const std::string& text = output.value();
  const auto line_end = text.find('\n');
  // The child prints the byte size of the Shell's record, a line feed, that record, then the C
  // runtime's record; e.g. "40\n" followed by 40 bytes, and everything after them is the second
  // record.
  const std::size_t first_size = std::stoul(text.substr(0, line_end));
  auto shell = read_argument_record(std::string_view(text).substr(line_end + 1, first_size));
  auto crt = read_argument_record(std::string_view(text).substr(line_end + 1 + first_size));
  EXPECT_TRUE(shell && crt) << text;
  if (!shell || !crt) return {};
  // Past the program's name and the mode.
  return {std::vector<std::string>(shell->begin() + 2, shell->end()),
          std::vector<std::string>(crt->begin() + 2, crt->end())};
}

TEST(WindowsProcess, HardArgumentsReachAChildExactly) {
  std::vector<std::string> args;
  for (const auto& arg : hard_arguments()) args.push_back(utf8(arg));
  const auto [shell, crt] = arguments_seen(args);
  EXPECT_EQ(shell, args);
  EXPECT_EQ(crt, args);
}

TEST(WindowsProcess, RandomArgumentListsReachAChildExactly) {
  // A fixed seed makes every run draw the same 20 lists, and the round number in the message picks
  // out the failing one.
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> args;
    for (const auto& arg : random_arguments(random, false)) args.push_back(utf8(arg));
    const auto [shell, crt] = arguments_seen(args);
    ASSERT_EQ(shell, args) << "round " << round;
    ASSERT_EQ(crt, args) << "round " << round;
  }
}

std::vector<std::u16string> windows_split(const std::u16string& line) {
  int count = 0;
  // The returned array is one allocation freed with LocalFree; the cast is valid because wchar_t
  // is 16 bits on Windows, like char16_t.
  wchar_t** argv = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &count);
  std::vector<std::u16string> out;
  for (int i = 0; i < count; ++i) {
    const std::wstring_view arg(argv[i]);
    out.emplace_back(arg.begin(), arg.end());
  }
  LocalFree(argv);
  return out;
}

// Our splitter is the system's, also for lines that no quoting of ours makes.
TEST(WindowsProcess, TheSplitterAgreesWithCommandLineToArgvW) {
  std::mt19937 random(5);
  for (int round = 0; round < 3000; ++round) {
    const auto args = random_arguments(random);
    const auto line = quote_command_line(u"prog", args);
    ASSERT_EQ(split_command_line(line), windows_split(line)) << "round " << round;
    // The same characters, unquoted: any line at all.
    std::u16string raw = u"p ";
    for (const auto& arg : args) raw += arg;
    ASSERT_EQ(split_command_line(raw), windows_split(raw)) << "round " << round;
  }
}

TEST(WindowsProcess, PipesCarryBytesBothWays) {
  auto command = child_command({"cat"});
  command.in = command.out = Stdio::piped;
  command.hidden = true;
  auto child = spawn(command);
  ASSERT_TRUE(child) << child.error();
  // 3 MiB is far more than a pipe buffers. Since 4096 * 7 is a multiple of 256, byte i and byte i
  // + 4096 differ by exactly one (offset 0 holds 0, offset 4096 holds 1), so a lost or repeated
  // 4096-byte block shows up.
  std::string sent(3 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 4096);
  // Written from a thread while this one reads, or both pipes fill up.
  std::thread writer([&] {
    EXPECT_TRUE(child->stdin_pipe->write_all(sent));
    // Closing the write end is what ends the child's copy loop; without it read_to_end below would
    // never see an end.
    child->stdin_pipe.reset();  // the child sees the end of its input
  });
  auto received = child->stdout_pipe->read_to_end();
  writer.join();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->size(), sent.size());
  // Comparing with == keeps a mismatch from printing both 3 MiB strings.
  EXPECT_TRUE(*received == sent);
  EXPECT_EQ(child->process.wait().value(), 0);
}

TEST(WindowsProcess, NullStreamsEndAtOnce) {
  auto command = child_command({"cat"});
  command.in = Stdio::null;
  command.out = Stdio::piped;
  command.err = Stdio::null;
  auto child = spawn(command);
  ASSERT_TRUE(child) << child.error();
  // With a null input the child's copy loop ends at once and it writes nothing; streams set to
  // null get no pipe in the Child.
  EXPECT_EQ(child->stdout_pipe->read_to_end().value(), "");
  EXPECT_EQ(child->process.wait().value(), 0);
  EXPECT_FALSE(child->stdin_pipe);
  EXPECT_FALSE(child->stderr_pipe);
}

TEST(WindowsProcess, WaitGivesTheExitCodeEveryTime) {
  auto child = spawn(child_command({"exit", "42"}));
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->process.wait().value(), 42);
  // A second wait must report the same code, so the exit code stays available after the first
  // wait.
  EXPECT_EQ(child->process.wait().value(), 42);
}

TEST(WindowsProcess, TerminateEndsTheChildWithCodeOne) {
  // In "wait" mode the child would block forever on its open piped input, so only terminate can
  // end it.
  auto command = child_command({"wait"});
  command.in = Stdio::piped;
  command.hidden = true;
  auto child = spawn(command);
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(child->process.terminate());
  EXPECT_EQ(child->process.wait().value(), 1);
  // Ending it again changes nothing (Windows refuses, Wine does not mind).
  (void)child->process.terminate();
  EXPECT_EQ(child->process.wait().value(), 1);
}

TEST(WindowsProcess, ClosingTheInputEndsAChildThatWaitsForIt) {
  auto command = child_command({"wait"});
  command.in = Stdio::piped;
  command.hidden = true;
  auto child = spawn(command);
  ASSERT_TRUE(child) << child.error();
  child->stdin_pipe.reset();
  // "wait" mode reads until its input ends, then exits with 7.
  EXPECT_EQ(child->process.wait().value(), 7);
}

TEST(WindowsProcess, StartsThatCannotBeMade) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {"no-such-program.exe", {}, "program not found"},
      {"no-such-program", {"x"}, "program not found"},
      {"C:\\no\\such\\folder\\program.exe", {}, "program not found"},
      {"quote\".exe", {}, "program not found"},
      {std::string("test_child\0.exe", 15), {}, "nul byte found in provided data"},
      {"test_child.exe", {"exit", std::string("0\0", 2)}, "nul byte found in provided data"},
  };
  for (const auto& c : cases) {
    Command command;
    command.program = c.program;
    command.args = c.args;
    auto child = spawn(command);
    ASSERT_FALSE(child) << c.program;
    EXPECT_EQ(child.error(), c.error) << c.program;
  }
}

TEST(WindowsProcess, OnlyTheChildsOwnEndsAreInherited) {
  // Another part of the program left an inheritable pipe open.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE stray_read, stray_write;
  // This pipe exists before spawn; if spawn let the child inherit every inheritable handle, the
  // child would hold stray_write.
  ASSERT_TRUE(CreatePipe(&stray_read, &stray_write, &inheritable, 0));

  auto command = child_command({"wait"});
  command.in = command.out = command.err = Stdio::piped;
  command.hidden = true;
  auto child = spawn(command);
  ASSERT_TRUE(child) << child.error();
  // Each of the parent's pipe ends must not be inheritable; e.g. a child that inherited its own
  // stdin's write end would never see its input end.
  for (NativeHandle end : {child->stdin_pipe->native(), child->stdout_pipe->native(), child->stderr_pipe->native()}) {
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(end, &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u) << "the shell's own end is inheritable";
  }

  // Had the child inherited the stray writing end, the pipe would stay open
  // for as long as the child runs.
  CloseHandle(stray_write);
  // Reading a pipe whose every write end is closed fails with ERROR_BROKEN_PIPE; polling up to 3 s
  // allows for the close to take effect.
  EXPECT_TRUE(eventually([&] {
    DWORD available;
    return !PeekNamedPipe(stray_read, nullptr, 0, nullptr, &available, nullptr) &&
           GetLastError() == ERROR_BROKEN_PIPE;
  }, std::chrono::seconds(3)));
  CloseHandle(stray_read);
  (void)child->process.terminate();
  (void)child->process.wait();
}

TEST(WindowsProcess, WritingToAnEndedChildFailsWithThePipesError) {
  // "exit 0" ends at once, so its input pipe has no reader after the wait.
  auto command = child_command({"exit", "0"});
  command.in = Stdio::piped;
  command.hidden = true;
  auto child = spawn(command);
  ASSERT_TRUE(child) << child.error();
  ASSERT_EQ(child->process.wait().value(), 0);
  // Wine's console keeps a hidden child's input open for a moment longer.
  Result<void> written;
  EXPECT_TRUE(eventually([&] {
    written = child->stdin_pipe->write_all("x");
    return !written.ok();
  }));
  ASSERT_FALSE(written);
  // Only the code is checked, 109 or 232, since the message words vary between systems.
  EXPECT_TRUE(names_a_closed_pipe(written.error())) << written.error();
}

TEST(WindowsProcess, ErrorTextsAreTheSystemsMessageAndTheCode) {
  // Each text must be "<message> (os error N)", e.g. code 109 ends in " (os error 109)", with a
  // real, non-empty message in front.
  for (const int code : {2, 5, 109, 232}) {
    const std::string text = os_error_text(code);
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(suffix)) << text;
    const std::string message = text.substr(0, text.size() - suffix.size());
    ASSERT_FALSE(message.empty()) << code;
    EXPECT_NE(message, "Unknown error") << code;  // the system knows these
    // The last character must not be white space; system message texts come with a trailing line
    // break that has to be trimmed.
    EXPECT_EQ(message.find_last_not_of(" \t\r\n"), message.size() - 1) << "trailing white space: " << text;
  }
}

// A handle that was closed is no handle at all to GetHandleInformation.
bool is_open(HANDLE handle) {
  DWORD flags;
  return GetHandleInformation(handle, &flags) != 0;
}

TEST(WindowsProcess, AChildsProcessAndThreadHandlesAreKeptAndClosedWithIt) {
  for (const bool waited : {true, false}) {
    SCOPED_TRACE(waited ? "waited for" : "let go");
    auto command = child_command({"wait"});
    command.in = Stdio::piped;
    command.hidden = true;
    auto spawned = spawn(command);
    ASSERT_TRUE(spawned) << spawned.error();
    // The optional lets the Child be destroyed at a chosen moment by reset, after which its former
    // handles are checked.
    std::optional<Child> child(std::move(*spawned));
    // The raw handle values are taken now because nothing of the Child remains after the reset
    // below.
    const HANDLE process = reinterpret_cast<HANDLE>(child->process.native());
    const HANDLE thread = child->main_thread.get();
    ASSERT_TRUE(is_open(process));
    ASSERT_TRUE(child->main_thread.valid()) << "the main thread's handle was not kept";
    // Matching process IDs prove that the kept thread handle belongs to the child and not to
    // another process.
    EXPECT_EQ(GetProcessIdOfThread(thread), GetProcessId(process)) << "not the child's main thread";
    if (waited) {
      child->stdin_pipe.reset();
      EXPECT_EQ(child->process.wait().value(), 7);
    }
    // Destroying the Child must close both handles, whether or not it was waited for.
    child.reset();  // a child let go ends once its input closes here
    EXPECT_FALSE(is_open(process)) << "the process handle stayed open";
    EXPECT_FALSE(is_open(thread)) << "the thread handle stayed open";
  }
}

std::filesystem::path own_folder() {
  wchar_t path[32768];
  // 32768 wide characters is the longest path Windows allows; a null module means this test
  // executable.
  const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  return std::filesystem::path(std::wstring(path, length)).parent_path();
}

// Runs the test from another current folder, with another PATH.
class WindowsProgramLookup : public ::testing::Test {
 protected:
  std::filesystem::path current = scratch_folder("current");
  std::filesystem::path on_path = scratch_folder("on-path");
  std::filesystem::path test_child = own_folder() / "test_child.exe";
  // Members are initialised before SetUp runs, so this holds the folder from before the change.
  std::filesystem::path previous_folder = std::filesystem::current_path();

  void SetUp() override { std::filesystem::current_path(current); }
  // Restoring the folder keeps later tests from running inside this test's scratch folder.
  void TearDown() override { std::filesystem::current_path(previous_folder); }

  // copy_file with default options fails when the target exists, which is why the wsl.exe test
  // removes the old copy first.
  void plant(const std::filesystem::path& as) { std::filesystem::copy_file(test_child, as); }
};

// The search order, with every kind of PATH entry that would reach the
// current folder.
TEST_F(WindowsProgramLookup, ExecutablesFolderThenSystemThenWindowsThenPathNeverTheCurrentFolder) {
  // Names that also exist in this program's folder, the system folder and the Windows folder show
  // that those folders are searched before PATH.
  for (const char* name : {"test_child.exe", "notepad.exe", "regedit.exe", "only-on-path.exe", "planted.exe"})
    plant(on_path / name);
  for (const char* name : {"planted.exe", "planted2.exe"}) plant(current / name);
  std::filesystem::create_directory(current / "sub");
  plant(current / "sub" / "planted2.exe");
  // Apart from the quoted folder, each entry is relative (empty, ".", "sub", ".\sub", "Z:sub");
  // none may be searched, so planted.exe must come from on_path and planted2.exe, planted only
  // under the current folder, must not be found.
  ScopedWideEnvironment path(L"PATH", L";.;sub;.\\sub;Z:sub;\"" + on_path.wstring() + L"\"");

  // Both APIs return the length without the terminating NUL, which sets the string's size.
  const auto system = [](UINT(WINAPI * get)(LPWSTR, UINT)) {
    wchar_t folder[MAX_PATH + 1];
    return std::wstring(folder, get(folder, MAX_PATH + 1));
  };
  const std::wstring own = own_folder().wstring();
  struct Case {
    std::wstring name;
    std::optional<std::wstring> found;
  };
  const Case cases[] = {
      {L"test_child.exe", own + L"\\test_child.exe"},
      {L"test_child", own + L"\\test_child.exe"},  // ".exe" added
      {L"notepad.exe", system(GetSystemDirectoryW) + L"\\notepad.exe"},  // in the Windows folder too
      {L"regedit.exe", system(GetWindowsDirectoryW) + L"\\regedit.exe"},
      {L"only-on-path.exe", on_path.wstring() + L"\\only-on-path.exe"},
      {L"planted.exe", on_path.wstring() + L"\\planted.exe"},
      {L"planted2.exe", std::nullopt},
      {L"no-such-program.exe", std::nullopt},
      {L"", std::nullopt},
      {L"sub\\planted2.exe", L"sub\\planted2.exe"},  // a folder given: as it stands
  };
  for (const auto& c : cases) EXPECT_EQ(find_program(c.name), c.found) << to_utf8(c.name);
}

// End to end: a program that starts wsl.exe from its folder runs the
// wsl.exe beside it, else the one on PATH, never one in the current folder.
TEST_F(WindowsProgramLookup, AStartedWslExeComesFromTheStartersFolderOrPathNotTheCurrentFolder) {
  struct Case {
    bool beside, in_current, on_path;
    std::string ran;  // "beside", "path" or the failure
  };
  const Case cases[] = {
      {true, true, true, "beside"},
      {false, true, true, "path"},
      {false, true, false, "spawn failed: program not found"},
  };
  for (const auto& c : cases) {
    const auto starter_folder = scratch_folder("starter");
    const auto path_folder = scratch_folder("path");
    // The starter is a copy of the child run in "spawn" mode; the wsl.exe it starts is another
    // copy running "where", so the printed path shows which copy ran.
    plant(starter_folder / "starter.exe");
    if (c.beside) plant(starter_folder / "wsl.exe");
    // Removing a file that does not exist just returns false, and the removal lets the next
    // copy_file succeed.
    std::filesystem::remove(current / "wsl.exe");
    if (c.in_current) plant(current / "wsl.exe");
    if (c.on_path) plant(path_folder / "wsl.exe");
    ScopedWideEnvironment path(L"PATH", path_folder.wstring());

    Command command;
    command.program = (starter_folder / "starter.exe").string();
    command.args = {"spawn", "wsl.exe", "where"};
    command.out = Stdio::piped;
    command.hidden = true;
    auto child = spawn(command);
    ASSERT_TRUE(child) << child.error();
    const std::string output = child->stdout_pipe->read_to_end().value();
    (void)child->process.wait();
    if (c.ran == "beside" || c.ran == "path") {
      const auto expected = (c.ran == "beside" ? starter_folder : path_folder) / "wsl.exe";
      std::error_code error;
      // equivalent compares files rather than spellings of paths, and the error_code overload
      // turns a missing path into false instead of an exception.
      EXPECT_TRUE(std::filesystem::equivalent(output, expected, error)) << output << " is not " << expected;
    } else {
      // In the failure case the copy in the current folder exists, yet the starter must print the
      // spawn error instead of running it.
      EXPECT_EQ(output, c.ran);
    }
  }
}

}  // namespace
}  // namespace tessellor::platform
