// Serves the page's own origin from the embedded files, under the policy.

#include <string_view>

#include "framework/webkitgtk/application.hpp"
#include "framework/webkitgtk/scheme_reply.hpp"

namespace tessellor::framework::webkitgtk {

void serve_page_request(Application& app, WebKitURISchemeRequest* request) {
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  const std::string_view prefix = "tessellor://localhost/";
  // A URI outside this prefix, such as another host, gets a 404.
  if (uri.substr(0, prefix.size()) != prefix) {
    return finish_request(request, 404, "text/plain; charset=utf-8", "no such host");
  }
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file = app.config.assets.find(path);
  if (file == nullptr) return finish_request(request, 404, "text/plain; charset=utf-8", "not found");
  auto bytes = decompress(*file);
  // The decompression error text becomes the 500 body.
  if (!bytes) return finish_request(request, 500, "text/plain; charset=utf-8", bytes.error());
  // mime_type is copied into a std::string to get a NUL-terminated pointer. The policy and nosniff
  // headers go only on files served, not on error replies.
  finish_request(request, 200, std::string(file->mime_type).c_str(), std::move(*bytes),
                 {{"Content-Security-Policy", app.config.security.content_security_policy},
                  {"X-Content-Type-Options", "nosniff"}});
}

}  // namespace tessellor::framework::webkitgtk
