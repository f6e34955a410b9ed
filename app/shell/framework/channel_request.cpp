/*
 * Turns a channel request into a command name and arguments, and an Outcome into a status and JSON
 * body. The path is percent-decoded into the name. A text/plain body stays JSON text for a command
 * to parse; any other body becomes raw bytes. Success replies 200 with the value as given;
 * rejection replies 400 with the text quoted as a JSON string.
 */
#include "framework/channel_request.hpp"

#include "text/json_string.hpp"
#include "text/utf8.hpp"

namespace tessellor::framework {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path without its leading slash, percent escapes decoded.
std::string command_from_path(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string command;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Needs two hex digits after the '%': "open%5Furl" decodes to open_url (5·16+15 = 95, '_'),
    // while "%4G" or a trailing "%4" stay literal.
    if (path[i] == '%' && i + 2 < path.size()) {
      const int high = hex_value(path[i + 1]);
      const int low = hex_value(path[i + 2]);
      if (high >= 0 && low >= 0) {
        command += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    command += path[i];
  }
  return command;
}

bool is_text(std::optional<std::string_view> content_type) {
  // Only the first ten characters count, so "text/plain;charset=UTF-8" is text; a missing header
  // means raw bytes.
  return content_type && content_type->substr(0, 10) == "text/plain";
}

}  // namespace

ChannelRequest read_channel_request(std::string_view path, std::optional<std::string_view> content_type,
                                    std::string body) {
  ChannelRequest request{command_from_path(path), {}};
  if (is_text(content_type)) {
    request.arguments = JsonText{std::move(body)};
  } else {
    request.arguments = RawBytes(body.begin(), body.end());
  }
  return request;
}

ChannelReply channel_reply(const Outcome& outcome) {
  if (outcome.resolved) return {200, outcome.value};
  // The rejection text goes through utf8_lossy before quoting, so the 400 body is a JSON string.
  return {400, text::json_string(text::utf8_lossy(outcome.value))};
}

std::string unanswered_text(std::string_view command) {
  return "command " + std::string(command) + " ended without an answer";
}

}  // namespace tessellor::framework
