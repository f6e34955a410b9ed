// Loaded with LD_PRELOAD into the shell or into MiniBrowser for the start-up
// figures; it changes nothing the program does. It notes when the page had
// its first contentful paint (read from the page's own paint timing once the
// load has finished) and, in the shell, when the batch holding tsd's ready
// line had been run by the page; both are written to BENCH_PROBE_OUT as
// wall-clock milliseconds, with BENCH_START_NS (set by bench_launch) beside
// them. Web views of another size are brought to the shell's 1440x900, so
// both programs paint the same area.

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int view_width = 1440;
constexpr int view_height = 900;
// tsd's ready line as it stands inside the event script: a JSON string.
constexpr const char* ready_marker = R"(\"event\":\"ready\")";

struct Probe {
  std::string out;
  std::string start_ns;
  double paint_ms = 0;
  double ready_ms = 0;
  bool watching = false;
};

Probe& probe() {
  static Probe instance;
  return instance;
}

double wall_ms() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void write_report() {
  auto& p = probe();
  if (p.out.empty()) return;
  const std::string partial = p.out + ".part";
  if (FILE* file = std::fopen(partial.c_str(), "w")) {
    std::fprintf(file, "{\"start_ns\":%s,\"paint_ms\":%.3f,\"ready_ms\":%.3f}\n",
                 p.start_ns.empty() ? "0" : p.start_ns.c_str(), p.paint_ms, p.ready_ms);
    std::fclose(file);
    std::rename(partial.c_str(), p.out.c_str());
  }
}

using EvaluateFn = void (*)(WebKitWebView*, const gchar*, gssize, const gchar*, const gchar*, GCancellable*,
                            GAsyncReadyCallback, gpointer);
using LoadUriFn = void (*)(WebKitWebView*, const gchar*);

EvaluateFn real_evaluate() {
  static auto fn = reinterpret_cast<EvaluateFn>(dlsym(RTLD_NEXT, "webkit_web_view_evaluate_javascript"));
  return fn;
}

LoadUriFn real_load_uri() {
  static auto fn = reinterpret_cast<LoadUriFn>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  return fn;
}

gboolean ask_for_paint(gpointer view);

void on_paint_read(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  double paint = 0;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    if (jsc_value_is_number(value)) paint = jsc_value_to_double(value);
    g_object_unref(value);
  }
  g_clear_error(&error);
  if (paint > 0) {
    probe().paint_ms = paint;
    write_report();
  } else {
    g_timeout_add(25, ask_for_paint, view);
  }
}

gboolean ask_for_paint(gpointer view) {
  const char* script =
      "(() => { const p = performance.getEntriesByName('first-contentful-paint')[0];"
      " return p ? performance.timeOrigin + p.startTime : 0; })()";
  real_evaluate()(WEBKIT_WEB_VIEW(view), script, -1, nullptr, nullptr, nullptr, on_paint_read, nullptr);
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

struct Forward {
  GAsyncReadyCallback callback;
  gpointer data;
};

void on_ready_run(GObject* view, GAsyncResult* result, gpointer data) {
  probe().ready_ms = wall_ms();
  write_report();
  auto* forward = static_cast<Forward*>(data);
  if (forward->callback != nullptr) forward->callback(view, result, forward->data);
  delete forward;
}

__attribute__((constructor)) void start() {
  auto& p = probe();
  if (const char* out = std::getenv("BENCH_PROBE_OUT")) p.out = out;
  if (const char* start = std::getenv("BENCH_START_NS")) p.start_ns = start;
  // The program's own children (web processes, wsl.exe) run unprobed.
  unsetenv("LD_PRELOAD");
  unsetenv("BENCH_PROBE_OUT");
  unsetenv("BENCH_START_NS");
}

}  // namespace

extern "C" {

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  auto& p = probe();
  if (!p.watching) {
    p.watching = true;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "size-allocate", G_CALLBACK(on_size_allocate), nullptr);
  }
  real_load_uri()(view, uri);
}

void webkit_web_view_evaluate_javascript(WebKitWebView* view, const gchar* script, gssize length,
                                         const gchar* world, const gchar* source_uri, GCancellable* cancellable,
                                         GAsyncReadyCallback callback, gpointer data) {
  if (probe().ready_ms == 0 && script != nullptr &&
      memmem(script, length < 0 ? std::strlen(script) : static_cast<std::size_t>(length), ready_marker,
             std::strlen(ready_marker)) != nullptr) {
    return real_evaluate()(view, script, length, world, source_uri, cancellable, on_ready_run,
                           new Forward{callback, data});
  }
  real_evaluate()(view, script, length, world, source_uri, cancellable, callback, data);
}

}  // extern "C"
