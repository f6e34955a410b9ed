#pragma once
// The page's side of a command call as it reaches the channel: the command
// named by the request's path, the arguments in its body. And the reply the
// page's invoke() expects: JSON in both cases, the status telling which.

#include <optional>
#include <string>
#include <string_view>

#include "framework/invocation.hpp"

namespace tessellor::framework {

struct ChannelRequest {
  std::string command;
  Arguments arguments;
};

// A text body (the page sends JSON text as text/plain) is handed over as
// JSON text, left for the command to parse; any other body as raw bytes.
ChannelRequest read_channel_request(std::string_view path, std::optional<std::string_view> content_type,
                                            std::string body);

struct ChannelReply {
  unsigned status;
  std::string body;  // JSON
};

ChannelReply channel_reply(const Outcome& outcome);

// When a command's task ends without answering.
std::string unanswered_text(std::string_view command);

}  // namespace tessellor::framework
