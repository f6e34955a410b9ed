// The command channel: the page POSTs to ipc://localhost/<command>, the
// command runs, and the request is finished on the window's thread when
// the command answers, whichever thread that happens on.

#include <string>
#include <string_view>

#include "framework/channel_request.hpp"
#include "framework/webkitgtk/application.hpp"
#include "framework/webkitgtk/main_thread.hpp"
#include "framework/webkitgtk/scheme_reply.hpp"
#include "text/json_string.hpp"

namespace tessellor::framework::webkitgtk {
namespace {

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char chunk[65536];
  for (;;) {
    const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (got <= 0) break;
    body.append(chunk, static_cast<std::size_t>(got));
  }
  g_object_unref(stream);
  return body;
}

// Only the application's own page in its own window may call commands.
bool is_from_own_page(const Application& app, WebKitURISchemeRequest* request) {
  if (webkit_uri_scheme_request_get_web_view(request) != app.view) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return false;
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  return origin != nullptr && app.origin == origin;
}

}  // namespace

void serve_channel_request(Application& app, WebKitURISchemeRequest* request) {
  if (!is_from_own_page(app, request)) {
    // No CORS header either: the caller learns nothing, and nothing ran.
    return finish_request(request, 403, "application/json", text::json_string("refused"));
  }
  if (std::string_view(webkit_uri_scheme_request_get_http_method(request)) != "POST") {
    return app.open_requests->reply(request, {405, text::json_string("commands are called with POST")});
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* content_type = soup_message_headers_get_one(headers, "Content-Type");
  auto read = read_channel_request(webkit_uri_scheme_request_get_path(request),
                                   content_type ? std::optional<std::string_view>(content_type) : std::nullopt,
                                   read_body(request));

  const std::string command = read.command;
  const auto id = app.open_requests->add(request, command);
  Answer answer([&app, id, command](std::optional<Outcome> outcome) {
    auto reply = channel_reply(outcome ? *outcome : Outcome{false, unanswered_text(command)});
    post_to_main([&app, id, reply = std::move(reply)] { app.open_requests->finish(id, reply); });
  });
  Invocation invocation{command, std::move(read.arguments), std::move(answer), AppHandle(app.events, app.state)};
  const bool taken = app.handler && app.handler(std::move(invocation));
  // A handler that did not take the call left it here, unanswered.
  if (!taken) invocation.answer.reject(command_not_found_text(command));
}

}  // namespace tessellor::framework::webkitgtk
