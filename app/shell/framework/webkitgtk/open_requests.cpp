/*
 * Holds each channel request the page is waiting on under a new id, keeping a reference until one
 * reply answers it. That reply comes from finish() with the command's answer, or from fail_all()
 * with a 503.
 */
#include "framework/webkitgtk/open_requests.hpp"

#include "framework/webkitgtk/scheme_reply.hpp"
#include "text/json_string.hpp"

namespace tessellor::framework::webkitgtk {

std::uint64_t OpenRequests::add(WebKitURISchemeRequest* request, std::string command) {
  // Ids start at 1 and only grow, so none is reused.
  const auto id = next_id_++;
  open_.emplace(id, Open{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(command)});
  return id;
}

void OpenRequests::finish(std::uint64_t id, const ChannelReply& answer) {
  const auto found = open_.find(id);
  // An id already finished or failed is ignored.
  if (found == open_.end()) return;
  WebKitURISchemeRequest* request = found->second.request;
  open_.erase(found);
  reply(request, answer);
  g_object_unref(request);
}

void OpenRequests::fail_all() {
  // The map is moved out and then cleared so the loop walks its own entries, and later finish()
  // calls find nothing.
  auto open = std::move(open_);
  open_.clear();
  for (auto& [id, entry] : open) {
    reply(entry.request,
          {503, text::json_string("the page went away before command " + entry.command + " answered")});
    g_object_unref(entry.request);
  }
}

void OpenRequests::reply(WebKitURISchemeRequest* request, const ChannelReply& answer) const {
  finish_request(request, answer.status, "application/json", answer.body,
                 {{"Access-Control-Allow-Origin", allowed_origin_}, {"Cache-Control", "no-store"}});
}

}  // namespace tessellor::framework::webkitgtk
