// Loaded with LD_PRELOAD into the shell or into the floor window; it changes
// nothing the program does (for the road, it adds bench/web_clock.cpp to
// the web process: BENCH_WEB_EXTENSIONS names its folder).
//
// Start-up: it notes when the page had its first contentful paint (read from
// the page's own paint timing once the load has finished) and, in the shell,
// when the batch holding tsd's ready line had been run by the page; both go
// to BENCH_PROBE_OUT as wall-clock milliseconds, beside BENCH_START_NS (set
// by bench_launch). A web view of another size is brought to the shell's
// 1440x900, so both programs paint the same area.
//
// The road: once tsd is ready it runs the script in BENCH_PAGE_SCRIPT in the
// page and copies the text that the script leaves in window.__benchResult
// to BENCH_PAGE_OUT. Driven from inside this way, the program runs as
// shipped: a WebDriver session beside it shifts these timings by a tenth or
// more.

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

constexpr int view_width = 1440;
constexpr int view_height = 900;
// tsd's ready line as it stands in an event batch: a JSON string in JSON.
constexpr std::string_view ready_marker = R"(\"event\":\"ready\")";

struct Probe {
  // start-up
  std::string report_file;
  std::string start_ns;
  double paint_ms = 0;
  double ready_ms = 0;
  bool watching_view = false;
  // the road
  std::string page_script;
  std::string result_file;
  std::string web_extensions;
  bool page_script_started = false;
};

Probe& probe() {
  static Probe instance;
  return instance;
}

// ---- the real functions -----------------------------------------------------

using EvaluateFn = void (*)(WebKitWebView*, const char*, gssize, const char*, const char*, GCancellable*,
                            GAsyncReadyCallback, gpointer);
using CallFn = void (*)(WebKitWebView*, const char*, gssize, GVariant*, const char*, const char*,
                        GCancellable*, GAsyncReadyCallback, gpointer);
using LoadUriFn = void (*)(WebKitWebView*, const char*);

EvaluateFn real_evaluate() {
  static auto fn = reinterpret_cast<EvaluateFn>(dlsym(RTLD_NEXT, "webkit_web_view_evaluate_javascript"));
  return fn;
}

CallFn real_call() {
  static auto fn =
      reinterpret_cast<CallFn>(dlsym(RTLD_NEXT, "webkit_web_view_call_async_javascript_function"));
  return fn;
}

LoadUriFn real_load_uri() {
  static auto fn = reinterpret_cast<LoadUriFn>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  return fn;
}

// ---- helpers ----------------------------------------------------------------

double wall_ms() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Readers poll for the file: it appears whole or not at all.
void write_whole(const std::string& path, const std::string& text) {
  const std::string partial = path + ".part";
  if (FILE* file = std::fopen(partial.c_str(), "w")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
    std::rename(partial.c_str(), path.c_str());
  }
}

std::string read_file(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

// Evaluates `script` in the page and hands its value to `then` (null when
// the evaluation failed).
template <void (*then)(WebKitWebView*, JSCValue*)>
void evaluate(WebKitWebView* view, const char* script) {
  real_evaluate()(
      view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        g_clear_error(&error);
        then(WEBKIT_WEB_VIEW(source), value);
        if (value != nullptr) g_object_unref(value);
      },
      nullptr);
}

// ---- start-up ---------------------------------------------------------------

void write_report() {
  auto& p = probe();
  if (p.report_file.empty()) return;
  char text[160];
  std::snprintf(text, sizeof text, "{\"start_ns\":%s,\"paint_ms\":%.3f,\"ready_ms\":%.3f}\n",
                p.start_ns.empty() ? "0" : p.start_ns.c_str(), p.paint_ms, p.ready_ms);
  write_whole(p.report_file, text);
}

gboolean ask_for_paint(gpointer view);

void on_paint(WebKitWebView* view, JSCValue* value) {
  const double paint = value != nullptr && jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
  if (paint <= 0) {
    g_timeout_add(25, ask_for_paint, view);
    return;
  }
  probe().paint_ms = paint;
  write_report();
}

gboolean ask_for_paint(gpointer view) {
  evaluate<on_paint>(WEBKIT_WEB_VIEW(view),
                     "(() => { const p = performance.getEntriesByName('first-contentful-paint')[0];"
                     " return p ? performance.timeOrigin + p.startTime : 0; })()");
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED && probe().paint_ms == 0) ask_for_paint(view);
}

void on_size_allocate(GtkWidget* view, GdkRectangle* allocation, gpointer) {
  if (allocation->width == view_width && allocation->height == view_height) return;
  GtkWidget* window = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(window)) return;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  gtk_window_resize(GTK_WINDOW(window), width + view_width - allocation->width,
                    height + view_height - allocation->height);
}

bool holds_ready(const char* text, std::size_t length) {
  return probe().ready_ms == 0 && text != nullptr &&
         memmem(text, length, ready_marker.data(), ready_marker.size()) != nullptr;
}

bool arguments_hold_ready(GVariant* arguments) {
  if (probe().ready_ms != 0 || arguments == nullptr ||
      !g_variant_is_of_type(arguments, G_VARIANT_TYPE_VARDICT))
    return false;
  bool ready = false;
  GVariantIter iter;
  const char* key;
  GVariant* value;
  g_variant_iter_init(&iter, arguments);
  while (!ready && g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      gsize size = 0;
      const char* text = g_variant_get_string(value, &size);
      ready = holds_ready(text, size);
    }
    g_variant_unref(value);
  }
  return ready;
}

// ---- the road ---------------------------------------------------------------

gboolean ask_for_result(gpointer view);

void on_result(WebKitWebView* view, JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) {
    g_timeout_add(200, ask_for_result, view);
    return;
  }
  char* text = jsc_value_to_string(value);
  write_whole(probe().result_file, text);
  g_free(text);
}

gboolean ask_for_result(gpointer view) {
  evaluate<on_result>(WEBKIT_WEB_VIEW(view), "window.__benchResult ?? null");
  return G_SOURCE_REMOVE;
}

void run_page_script(WebKitWebView* view) {
  auto& p = probe();
  if (p.page_script.empty() || p.result_file.empty() || p.page_script_started) return;
  p.page_script_started = true;
  const std::string script = read_file(p.page_script) + "\n;undefined";
  real_evaluate()(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  g_timeout_add(200, ask_for_result, view);
}

// ---- the batch that carries tsd's ready line --------------------------------

struct Forward {
  GAsyncReadyCallback callback;
  gpointer data;
};

// The page has run the batch by the time its evaluation reports back.
void on_ready_run(GObject* view, GAsyncResult* result, gpointer data) {
  probe().ready_ms = wall_ms();
  write_report();
  auto* forward = static_cast<Forward*>(data);
  if (forward->callback != nullptr) forward->callback(view, result, forward->data);
  delete forward;
  run_page_script(WEBKIT_WEB_VIEW(view));
}

__attribute__((constructor)) void start() {
  auto& p = probe();
  if (const char* value = std::getenv("BENCH_PROBE_OUT")) p.report_file = value;
  if (const char* value = std::getenv("BENCH_START_NS")) p.start_ns = value;
  if (const char* value = std::getenv("BENCH_PAGE_SCRIPT")) p.page_script = value;
  if (const char* value = std::getenv("BENCH_PAGE_OUT")) p.result_file = value;
  if (const char* value = std::getenv("BENCH_WEB_EXTENSIONS")) p.web_extensions = value;
  // The program's own children (web processes, wsl.exe) run unprobed.
  for (const char* name : {"LD_PRELOAD", "BENCH_PROBE_OUT", "BENCH_START_NS", "BENCH_PAGE_SCRIPT", "BENCH_PAGE_OUT",
                           "BENCH_WEB_EXTENSIONS"})
    unsetenv(name);
}

}  // namespace

extern "C" {

void webkit_web_view_load_uri(WebKitWebView* view, const char* uri) {
  auto& p = probe();
  if (!p.watching_view) {
    p.watching_view = true;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "size-allocate", G_CALLBACK(on_size_allocate), nullptr);
    // The web process starts with the first load, so the page's clock is
    // in place before the page runs.
    if (!p.web_extensions.empty())
      webkit_web_context_set_web_extensions_directory(webkit_web_view_get_context(view), p.web_extensions.c_str());
  }
  real_load_uri()(view, uri);
}

// Events reach the page as a whole script or as the argument of a function;
// tsd's ready line is looked for in both.
void webkit_web_view_evaluate_javascript(WebKitWebView* view, const char* script, gssize length,
                                         const char* world, const char* source_uri, GCancellable* cancellable,
                                         GAsyncReadyCallback callback, gpointer data) {
  const std::size_t size = script == nullptr ? 0
                           : length < 0      ? std::strlen(script)
                                             : static_cast<std::size_t>(length);
  if (holds_ready(script, size)) {
    return real_evaluate()(view, script, length, world, source_uri, cancellable, on_ready_run,
                           new Forward{callback, data});
  }
  real_evaluate()(view, script, length, world, source_uri, cancellable, callback, data);
}

void webkit_web_view_call_async_javascript_function(WebKitWebView* view, const char* body, gssize length,
                                                    GVariant* arguments, const char* world,
                                                    const char* source_uri, GCancellable* cancellable,
                                                    GAsyncReadyCallback callback, gpointer data) {
  if (arguments_hold_ready(arguments)) {
    return real_call()(view, body, length, arguments, world, source_uri, cancellable, on_ready_run,
                       new Forward{callback, data});
  }
  real_call()(view, body, length, arguments, world, source_uri, cancellable, callback, data);
}

}  // extern "C"
