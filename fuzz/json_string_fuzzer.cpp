// Any bytes through text::json_string. Every output is a quoted literal in
// which only the quote, the backslash and control bytes are escaped, and
// whose escapes give back the input byte for byte; other bytes, those of
// invalid UTF-8 included, pass through unchanged (the input is meant to be
// UTF-8; nothing repairs it). When the input is UTF-8, a JSON parser reads
// the literal back as exactly the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "text/json_string.hpp"
#include "text/utf8.hpp"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "json_string fuzzer: %s\n", what);
  std::abort();
}

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes the literal stands for, read escape by escape; fails on
// anything a JSON string cannot hold raw and on an escape of a byte that
// needs none.
std::string unquote(std::string_view literal) {
  require(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"', "not a quoted literal");
  const auto inside = literal.substr(1, literal.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const auto c = static_cast<unsigned char>(inside[i]);
    require(c >= 0x20 && c != '"', "a raw quote or control byte inside the literal");
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    require(i + 1 < inside.size(), "a backslash at the end of the literal");
    const char kind = inside[++i];
    unsigned char decoded;
    switch (kind) {
      case '"': decoded = '"'; break;
      case '\\': decoded = '\\'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'u': {
        require(i + 4 < inside.size(), "a short \\u escape");
        int value = 0;
        for (int k = 1; k <= 4; ++k) {
          const int digit = hex_digit(inside[i + k]);
          require(digit >= 0, "a \\u escape with a non-hex digit");
          value = value * 16 + digit;
        }
        i += 4;
        require(value < 0x20, "a \\u escape of a byte that needs none");
        decoded = static_cast<unsigned char>(value);
        break;
      }
      default: require(false, "an escape JSON does not know"); return out;
    }
    require(needs_escape(decoded), "an escape of a byte that needs none");
    out.push_back(static_cast<char>(decoded));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string literal = tessellor::text::json_string(input);
  require(unquote(literal) == input, "the escapes do not give back the input");

  if (tessellor::text::is_valid_utf8(input)) {
    const auto parsed = nlohmann::json::parse(literal, nullptr, /*allow_exceptions=*/false);
    require(!parsed.is_discarded(), "UTF-8 in, but the literal is not valid JSON");
    require(parsed.is_string() && parsed.get_ref<const std::string&>() == input,
            "the parsed literal differs from the input");
  }
  return 0;
}
