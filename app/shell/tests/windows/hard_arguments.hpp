#pragma once
// Arguments that a Windows command line has to work to carry: blanks, tabs,
// quotes, backslashes before quotes and at the end, empty ones, line feeds
// and characters beyond ASCII.

#include <random>
#include <string>
#include <vector>

namespace tessellor::testing_support {

inline std::vector<std::u16string> hard_arguments() {
  return {u"",         u" ",           u"\t",       u"a b",         u"a\tb",          u"\"",
          u"\"\"",     u"a\"b",        u"\\",       u"\\\\",        u"a\\",           u"a\\\\",
          u"a b\\",    u"a b\\\\",     u"\\\"",     u"a\\\"b",      u"\"a b\"",       u"a\\\\\"b c",
          u"two\nlines", u"\r\n",      u"trailing ", u" leading",   u"\u00fcml\u00e4ut", u"\u65e5\u672c\u8a9e",
          u"\U0001F600", u"exec \"$0\"", u"$HOME",  u"%PATH%",      u"'single'",      u"^&|<>()",
          u"--",       u"-e"};
}

// A few arguments made of the characters that matter to the quoting rules.
// With lone_surrogates, unpaired UTF-16 halves are among them too.
inline std::vector<std::u16string> random_arguments(std::mt19937& random, bool lone_surrogates = true) {
  static const std::u16string alphabet = u" \t\"\\a\n\u00e9";
  std::vector<std::u16string> args(random() % 7);
  for (auto& arg : args) {
    const std::size_t length = random() % 9;
    for (std::size_t i = 0; i < length; ++i) {
      if (lone_surrogates && random() % 16 == 0) {
        arg += static_cast<char16_t>(0xD800 + random() % 0x800);
      } else {
        arg += alphabet[random() % alphabet.size()];
      }
    }
  }
  return args;
}

}  // namespace tessellor::testing_support
