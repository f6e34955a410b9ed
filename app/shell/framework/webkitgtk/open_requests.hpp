#pragma once
// Channel requests the page is still waiting on. Used on the window's
// thread only. When the page leaves its document nothing can receive the
// answers of its open requests, and requests left open across a change of
// document can leave the next one dead: they are all failed when it
// leaves; an answer that comes after that finds nothing left to finish.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string>

#include "framework/channel_request.hpp"

namespace tessellor::framework::webkitgtk {

class OpenRequests {
 public:
  explicit OpenRequests(std::string allowed_origin) : allowed_origin_(std::move(allowed_origin)) {}
  OpenRequests(const OpenRequests&) = delete;
  OpenRequests& operator=(const OpenRequests&) = delete;

  std::uint64_t add(WebKitURISchemeRequest* request, std::string command);
  void finish(std::uint64_t id, const ChannelReply& reply);
  void fail_all();

  // The reply to any request of the page, open or not.
  void reply(WebKitURISchemeRequest* request, const ChannelReply& reply) const;

 private:
  struct Open {
    WebKitURISchemeRequest* request;  // a reference of our own
    std::string command;
  };
  std::string allowed_origin_;
  std::map<std::uint64_t, Open> open_;
  std::uint64_t next_id_ = 1;
};

}  // namespace tessellor::framework::webkitgtk
