/*
 * Checks the Windows command-line quoting and splitting in two ways: against exact expected lines,
 * and by round trips of hard and random argument lists through quoting and then splitting. A last
 * table holds lines the quoting never produces and checks that they split by the Windows rules.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/windows_command_line.hpp"
#include "windows/hard_arguments.hpp"

namespace tessellor::platform {
namespace {

using testing_support::hard_arguments;
using testing_support::random_arguments;

// The result includes the program as its first element.
std::vector<std::u16string> round_trip(std::u16string_view program, const std::vector<std::u16string>& args) {
  return split_command_line(quote_command_line(program, args));
}

// Puts the program at the front, because the splitter returns it as argv[0].
std::vector<std::u16string> with_program(std::u16string program, std::vector<std::u16string> args) {
  args.insert(args.begin(), std::move(program));
  return args;
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::vector<std::u16string> args;
    std::u16string line;
  };
  // The program is always quoted. An argument is quoted only for a blank, a tab, a quote or an
  // empty value, and only then is a trailing backslash doubled. A backslash run directly before a
  // quote becomes 2n+1 backslashes: one backslash becomes three.
  const Case cases[] = {
      {{}, u"\"wsl.exe\""},
      {{u"-e", u"sh"}, u"\"wsl.exe\" -e sh"},
      {{u""}, u"\"wsl.exe\" \"\""},
      {{u"a b", u"a\tb"}, u"\"wsl.exe\" \"a b\" \"a\tb\""},
      {{u"say \"hi\""}, u"\"wsl.exe\" \"say \\\"hi\\\"\""},
      {{u"a\\\"b"}, u"\"wsl.exe\" a\\\\\\\"b"},
      {{u"C:\\dir\\"}, u"\"wsl.exe\" C:\\dir\\"},
      {{u"C:\\my dir\\"}, u"\"wsl.exe\" \"C:\\my dir\\\\\""},
      {{u"two\nlines"}, u"\"wsl.exe\" two\nlines"},
      {{u"exec \"$0\""}, u"\"wsl.exe\" \"exec \\\"$0\\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_command_line(u"wsl.exe", c.args), c.line);
}

TEST(WindowsCommandLine, HardArgumentsComeBackExactly) {
  const auto args = hard_arguments();
  EXPECT_EQ(round_trip(u"wsl.exe", args), with_program(u"wsl.exe", args));
  for (const auto& arg : args) {
    // A program path with a space checks the quoting of the program name on its own, once for each
    // argument.
    const std::vector<std::u16string> alone{arg};
    EXPECT_EQ(round_trip(u"C:\\Program Files\\x.exe", alone), with_program(u"C:\\Program Files\\x.exe", alone));
  }
}

TEST(WindowsCommandLine, RandomArgumentListsComeBackExactly) {
  // The fixed seed makes any failing round come back the same on the next run.
  std::mt19937 random(2024);
  for (int round = 0; round < 2000; ++round) {
    const auto args = random_arguments(random);
    ASSERT_EQ(round_trip(u"prog", args), with_program(u"prog", args)) << "round " << round;
  }
}

// Lines that no quoting of ours makes, split as Windows splits them.
TEST(WindowsCommandLine, SplitsByTheWindowsRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> argv;
  };
  // The program name ends at its closing quote with no backslash processing. Backslashes that are
  // not followed by a quote stay as written, and 2n+1 backslashes before a quote give n
  // backslashes and a literal quote. Inside quotes, "" gives one quote, and an unclosed quote runs
  // to the end of the line.
  const Case cases[] = {
      {u"", {u""}},
      {u"prog", {u"prog"}},
      {u"prog  \t ", {u"prog"}},
      {u"C:\\a\\b.exe x", {u"C:\\a\\b.exe", u"x"}},
      {u"\"C:\\a b\\c.exe\"x y", {u"C:\\a b\\c.exe", u"x", u"y"}},
      {u"\"unclosed program", {u"unclosed program"}},
      {u"p a\\\\b", {u"p", u"a\\\\b"}},
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
      {u"p \"a b\"c d", {u"p", u"a bc", u"d"}},
      {u"p \"\"", {u"p", u""}},
      {u"p \"\"\"\"", {u"p", u"\""}},
      {u"p \"a\"\"b\" c", {u"p", u"a\"b c"}},
      {u"p \"open", {u"p", u"open"}},
      {u"p a\nb", {u"p", u"a\nb"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.argv);
}

}  // namespace
}  // namespace tessellor::platform
