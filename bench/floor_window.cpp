// The floor for start-up and memory: the least a WebKitGTK window needs to
// show the shell's page. It reads the built page files into memory, serves
// them on the page's own scheme under the same policy, answers every
// command-channel call with null, and opens one 1440x900 web view with
// WebKitGTK's default settings. It has no tsd, no install check and no
// event delivery.
//
//   bench_floor_window <page folder>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr const char* policy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "connect-src ipc: http://ipc.localhost";

// A page file kept in memory: the bytes are made once in main and kept for the whole run, and each
// request reads them through a fresh memory stream.
struct File {
  GBytes* bytes;
  std::string type;
};

// Keyed by the path the page asks for, e.g. "/assets/app.js".
std::map<std::string, File> files;

// Goes by the extension alone and matches case: ".HTML" or an unknown extension is served as
// application/octet-stream.
std::string type_of(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".html") return "text/html";
  if (extension == ".js") return "text/javascript";
  if (extension == ".css") return "text/css";
  if (extension == ".woff2") return "font/woff2";
  if (extension == ".svg") return "image/svg+xml";
  if (extension == ".png") return "image/png";
  return "application/octet-stream";
}

void finish(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& type, int status,
            bool page) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // The response keeps its own reference to the stream, so this one can go.
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(fields, "Content-Type", type.c_str());
  if (page) {
    soup_message_headers_append(fields, "Content-Security-Policy", policy);
    soup_message_headers_append(fields, "X-Content-Type-Options", "nosniff");
  } else {
    soup_message_headers_append(fields, "Access-Control-Allow-Origin", "tessellor://localhost");
  }
  webkit_uri_scheme_response_set_http_headers(response, fields);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // The bare origin shows the index, as the load in main does.
  if (path.empty() || path == "/") path = "/index.html";
  const auto found = files.find(path);
  if (found == files.end()) {
    GBytes* missing = g_bytes_new_static("not found", 9);
    finish(request, missing, "text/plain", 404, true);
    g_bytes_unref(missing);
    return;
  }
  finish(request, found->second.bytes, found->second.type, 200, true);
}

// Every ipc request gets a JSON null, whatever its path or body.
void serve_channel(WebKitURISchemeRequest* request, gpointer) {
  GBytes* null = g_bytes_new_static("null", 4);
  finish(request, null, "application/json", 200, false);
  g_bytes_unref(null);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_floor_window <page folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::error_code error;
  // The error_code form does not throw: an unreadable folder just yields no files, and the index
  // check below reports it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    // With root "dist", the file "dist/assets/app.js" is keyed "/assets/app.js".
    files["/" + entry.path().lexically_relative(root).generic_string()] =
        File{g_bytes_new(bytes.data(), bytes.size()), type_of(entry.path())};
  }
  // Checked before gtk_init, so a wrong folder fails without opening a window.
  if (files.find("/index.html") == files.end()) {
    std::fprintf(stderr, "bench_floor_window: no index.html in %s\n", argv[1]);
    return 2;
  }

  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  // Both schemes are on the default context before the view is made, so the view's first load
  // already finds them.
  webkit_web_context_register_uri_scheme(context, "tessellor", serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", serve_channel, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  // Closing the window ends gtk_main, and the program then exits with 0.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "tessellor://localhost/index.html");
  gtk_main();
  return 0;
}
