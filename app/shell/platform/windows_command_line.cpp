#include "platform/windows_command_line.hpp"

#include <utility>

namespace tessellor::platform {
namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

void append_argument(std::u16string& line, std::u16string_view arg) {
  const bool quoted = arg.empty() || arg.find_first_of(u" \t") != std::u16string_view::npos;
  if (quoted) line += u'"';
  std::size_t backslashes = 0;
  for (const char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
    } else {
      // The backslashes in front of a quote are doubled, and one more
      // escapes the quote itself.
      if (c == u'"') line.append(backslashes + 1, u'\\');
      backslashes = 0;
    }
    line += c;
  }
  if (quoted) {
    // Doubled, or they would escape the closing quote.
    line.append(backslashes, u'\\');
    line += u'"';
  }
}

// From a quote that opens or closes: every further quote in a row counts
// too, and each third one is a literal quote. A run that leaves the count
// at two has closed the quotes again.
std::size_t read_quote_run(std::u16string_view line, std::size_t i, std::u16string& arg, int& quotes) {
  while (i < line.size() && line[i] == u'"') {
    if (++quotes == 3) {
      arg += u'"';
      quotes = 0;
    }
    ++i;
  }
  if (quotes == 2) quotes = 0;
  return i;
}

}  // namespace

std::u16string quote_command_line(std::u16string_view program, std::span<const std::u16string> args) {
  std::u16string line;
  line += u'"';
  line += program;
  line += u'"';
  for (const auto& arg : args) {
    line += u' ';
    append_argument(line, arg);
  }
  return line;
}

std::vector<std::u16string> split_command_line(std::u16string_view line) {
  std::vector<std::u16string> argv;
  std::size_t i = 0;

  // The program's name has rules of its own: up to the next quote when it
  // starts with one, else up to the first blank; backslashes are plain.
  std::u16string program;
  if (i < line.size() && line[i] == u'"') {
    ++i;
    while (i < line.size() && line[i] != u'"') program += line[i++];
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !is_blank(line[i])) program += line[i++];
  }
  argv.push_back(std::move(program));

  while (i < line.size() && is_blank(line[i])) ++i;
  if (i == line.size()) return argv;

  std::u16string arg;
  int quotes = 0;  // 0 outside quotes, 1 inside
  while (i < line.size()) {
    const char16_t c = line[i];
    if (is_blank(c) && quotes == 0) {
      argv.push_back(std::exchange(arg, {}));
      while (i < line.size() && is_blank(line[i])) ++i;
      if (i == line.size()) return argv;
    } else if (c == u'\\') {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        // Before a quote, each pair is one backslash; an odd one out makes
        // the quote literal.
        arg.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          arg += u'"';
        } else {
          ++quotes;
        }
        i = read_quote_run(line, i + 1, arg, quotes);
      } else {
        arg.append(backslashes, u'\\');
      }
    } else if (c == u'"') {
      ++quotes;
      i = read_quote_run(line, i + 1, arg, quotes);
    } else {
      arg += c;
      ++i;
    }
  }
  argv.push_back(std::move(arg));
  return argv;
}

}  // namespace tessellor::platform
