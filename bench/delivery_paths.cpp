// Three ways for events to reach the page, side by side in one web view,
// all fed through the shell's own EventQueue: a call of a page function per
// batch (the shell's way); the answer to a request the page keeps open on
// the command channel, asked again at once ("poll"); and the two mixed, a
// lone small batch answering the open request and a backlog going by calls,
// with one batch on its way at a time so that order holds. Measures the
// latency of one reply line (the page sends a request, the line comes back
// as an event) against the channel floor (a request answered at once),
// then floods of numbered lines with a 10 ms timer chain in the page.
//
// Here the request is answered at once in the scheme handler and the line
// follows straight after. In the shell the reply line comes later, after
// the command's answer has left from a worker: a batch that answers the
// open request then arrives behind that answer, while a call overtakes
// it, so the answered ways lose there what they win here.
//
//   bench_delivery_paths <flood_check.js> <latency samples> <flood lines> <line size>
//
// Prints the page's result (JSON) and ends.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "flood_line.hpp"
#include "framework/event_queue.hpp"
#include "framework/webkitgtk/scheme_reply.hpp"
#include "text/json_string.hpp"

namespace {

using namespace tessellor;

constexpr const char* origin = "app://localhost";

enum class Mode { call, poll, mixed };
enum class InFlight { none, call, poll };

struct Bench {
  WebKitWebView* view = nullptr;
  std::string check_source;
  std::string settings;
  framework::EventQueue queue;
  Mode mode = Mode::call;
  WebKitURISchemeRequest* parked = nullptr;  // the page's open poll
  InFlight in_flight = InFlight::none;  // mixed: the batch on its way
  std::thread producer;
  int exit_code = 1;
};

Bench& state() {
  static Bench instance;
  return instance;
}

void finish(WebKitURISchemeRequest* request, std::string body, const char* content_type = "application/json") {
  framework::webkitgtk::finish_request(request, 200, content_type, std::move(body),
                                       {{"Access-Control-Allow-Origin", origin}, {"Cache-Control", "no-store"}});
}

const std::string dispatch_function =
    "window.dispatchEvent(new CustomEvent(\"tessellor:events\",{detail:JSON.parse(batch)}));";

void drain();

void on_called(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  if (state().in_flight == InFlight::call) state().in_flight = InFlight::none;
  drain();
}

void call_with(const std::string& batch);

// A lone small batch answers the open poll; a backlog goes by calls.
void drain_mixed() {
  auto& b = state();
  if (b.in_flight != InFlight::none) return;
  std::string batch = b.queue.take_batch();
  if (batch.empty()) return;
  if (b.parked != nullptr && batch.size() < (64 << 10)) {
    WebKitURISchemeRequest* request = b.parked;
    b.parked = nullptr;
    b.in_flight = InFlight::poll;
    finish(request, std::move(batch));
    g_object_unref(request);
    return;
  }
  b.in_flight = InFlight::call;
  call_with(batch);
}

// As the shell's pump does it, or by answering the open poll.
void drain() {
  auto& b = state();
  if (b.mode == Mode::mixed) return drain_mixed();
  if (b.mode == Mode::poll) {
    if (b.parked == nullptr) return;  // the next poll takes what waits
    std::string batch = b.queue.take_batch();
    if (batch.empty()) return;
    WebKitURISchemeRequest* request = b.parked;
    b.parked = nullptr;
    finish(request, std::move(batch));
    g_object_unref(request);
    return;
  }
  const std::string batch = b.queue.take_batch();
  if (batch.empty()) return;
  call_with(batch);
}

void call_with(const std::string& batch) {
  auto& b = state();
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "batch", g_variant_new_take_string(g_strndup(batch.data(), batch.size())));
  GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
  webkit_web_view_call_async_javascript_function(b.view, dispatch_function.data(),
                                                 static_cast<gssize>(dispatch_function.size()), arguments, nullptr,
                                                 nullptr, nullptr, on_called, nullptr);
  g_variant_unref(arguments);
}

// From any thread, as the output reader sends.
void emit_line(std::string_view line) {
  if (state().queue.push("tsd-line", text::json_string(line)))
    g_idle_add(
        [](gpointer) -> gboolean {
          drain();
          return G_SOURCE_REMOVE;
        },
        nullptr);
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char chunk[65536];
  for (gssize got; (got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr)) > 0;)
    body.append(chunk, static_cast<std::size_t>(got));
  g_object_unref(stream);
  return body;
}

void serve_channel(WebKitURISchemeRequest* request, gpointer) {
  auto& b = state();
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const std::string body = read_body(request);
  if (path == "/poll") {
    if (b.mode == Mode::mixed) {
      if (b.in_flight == InFlight::poll) b.in_flight = InFlight::none;
      if (b.parked != nullptr) {
        finish(b.parked, "[]");
        g_object_unref(b.parked);
      }
      b.parked = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
      drain_mixed();
      return;
    }
    if (b.mode == Mode::poll) {
      std::string batch = b.queue.take_batch();
      if (!batch.empty()) return finish(request, std::move(batch));
    }
    if (b.parked != nullptr) {  // one open poll at a time
      finish(b.parked, "[]");
      g_object_unref(b.parked);
    }
    b.parked = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    return;
  }
  if (path == "/mode") {
    b.mode = body == "poll" ? Mode::poll : body == "mixed" ? Mode::mixed : Mode::call;
    b.in_flight = InFlight::none;
    return finish(request, "null");
  }
  if (path == "/floor") return finish(request, "null");
  if (path == "/echo") {  // body: the id; the reply line goes back as an event
    finish(request, "null");
    return emit_line("{\"jsonrpc\":\"2.0\",\"id\":" + body + ",\"result\":{\"kind\":\"echo\"}}");
  }
  if (path == "/flood") {  // body: "count size"
    finish(request, "null");
    if (b.producer.joinable()) b.producer.join();
    std::uint64_t count = 0;
    std::size_t size = 0;
    std::sscanf(body.c_str(), "%lu %zu", &count, &size);
    b.producer = std::thread([count, size] {
      std::string line;
      for (std::uint64_t seq = 0; seq < count; ++seq) {
        line.clear();
        bench::append_flood_line(line, seq, size);
        emit_line(line);
      }
      emit_line(bench::flood_end_line);
    });
    return;
  }
  if (path == "/done") {
    std::printf("%s\n", body.c_str());
    b.exit_code = 0;
    finish(request, "null");
    gtk_main_quit();
    return;
  }
  finish(request, "\"unknown\"");
}

const char* page_script = R"JS(
// The web extension's clock: performance.now() ticks in whole milliseconds.
const nowMs = () => __benchNowUs() / 1000;
const post = (path, body) => fetch("ipc://localhost/" + path, { method: "POST", body }).then((r) => r.text());

(async () => {
  for (;;) {
    const text = await post("poll", "");
    window.dispatchEvent(new CustomEvent("tessellor:events", { detail: JSON.parse(text) }));
  }
})();

let waitingFor = null, replied = null;
window.addEventListener("tessellor:events", (event) => {
  if (waitingFor === null) return;
  for (const [name, payload] of event.detail)
    if (payload.includes(waitingFor)) {
      const at = nowMs();
      waitingFor = null;
      replied(at);
      return;
    }
});
async function floor() {
  const start = nowMs();
  await post("floor", "");
  return nowMs() - start;
}
async function echo(id) {
  waitingFor = '"id":' + id + ",";
  const reply = new Promise((resolve) => (replied = resolve));
  const start = nowMs();
  post("echo", String(id));
  return (await reply) - start;
}
function timerChain() {
  let wanted = nowMs() + 10, worst = 0, stopped = false;
  const turn = () => {
    if (stopped) return;
    const now = nowMs();
    worst = Math.max(worst, now - wanted);
    wanted = now + 10;
    setTimeout(turn, 10);
  };
  setTimeout(turn, 10);
  return () => ((stopped = true), worst);
}
function flood(count, size) {
  return new Promise((resolve) => {
    (CHECK)(count, size, resolve);
    post("flood", count + " " + size);
  });
}
const pct = (v, p) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.ceil(p * v.length) - 1)];

(async () => {
  const { samples, lines, size } = SETTINGS;
  const result = { call: {}, poll: {}, mixed: {} };
  const lat = { floor: [], call: [], poll: [], mixed: [] };
  for (let i = 0; i < 200 + samples; i++) {
    for (const mode of ["call", "poll", "mixed"]) {
      await post("mode", mode);
      const f = await floor();
      const e = await echo(1e6 * (mode === "call" ? 1 : mode === "poll" ? 2 : 3) + i);
      if (i >= 200) {
        lat[mode].push(e);
        if (mode === "call") lat.floor.push(f);
      }
    }
  }
  result.floor = { p50: pct(lat.floor, 0.5), p99: pct(lat.floor, 0.99) };
  for (const mode of ["call", "poll", "mixed"]) result[mode].latency = { p50: pct(lat[mode], 0.5), p99: pct(lat[mode], 0.99) };
  for (let round = 0; round < 3; round++)
    for (const mode of ["call", "poll", "mixed"]) {
      await post("mode", mode);
      const stop = timerChain();
      const r = await flood(lines, size);
      const worst = stop();
      (result[mode].floods ??= []).push({
        linesPerS: Math.round(r.received / (r.elapsedMs / 1000)),
        faults: r.faults,
        worstTimerLateMs: worst,
      });
    }
  await post("done", JSON.stringify(result));
})();
)JS";

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  auto& b = state();
  std::string script = page_script;
  script.replace(script.find("CHECK"), 5, b.check_source);
  script.replace(script.find("SETTINGS"), 8, b.settings);
  finish(request, "<!doctype html><title>bench</title><p>delivery paths</p><script>" + script + "</script>", "text/html");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_delivery_paths <flood_check.js> <samples> <lines> <size>\n");
    return 2;
  }
  auto& b = state();
  std::ifstream file(argv[1]);
  std::stringstream source;
  source << file.rdbuf();
  b.check_source = source.str();
  b.settings = std::string("{samples:") + argv[2] + ",lines:" + argv[3] + ",size:" + argv[4] + "}";

  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  // The page's clock (web_clock.cpp), built beside this program.
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  gchar* folder = g_path_get_dirname(self != nullptr ? self : argv[0]);
  gchar* extensions = g_build_filename(folder, "web-extensions", nullptr);
  webkit_web_context_set_web_extensions_directory(context, extensions);
  g_free(extensions);
  g_free(folder);
  g_free(self);
  webkit_web_context_register_uri_scheme(context, "app", serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", serve_channel, nullptr, nullptr);
  b.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(b.view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(b.view, "app://localhost/index.html");
  gtk_main();
  if (b.producer.joinable()) b.producer.join();
  std::fflush(stdout);
  std::_Exit(b.exit_code);
}
