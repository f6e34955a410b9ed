// The usual way frameworks deliver events, for comparison: every event is a
// script evaluation of its own. A web view shows a local page that runs the
// same flood check as the shell's page; a producer thread makes the same
// numbered lines and hands each to the window's thread, which evaluates one
// dispatch per line. Prints the check's result (JSON) and ends.
//
//   bench_event_baseline <flood_check.js> <count> <size>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "flood_line.hpp"
#include "text/json_string.hpp"

namespace {

using namespace tessellor;

struct Bench {
  WebKitWebView* view = nullptr;
  std::string check_source;
  std::uint64_t count = 0;
  std::size_t size = 0;
  bool started = false;
  std::thread producer;
  std::mutex mutex;
  std::deque<std::string> waiting;  // scripts, one per event
  bool wake_pending = false;
  int exit_code = 1;
};

void on_evaluated(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
}

// Runs on the window's thread: every event waiting gets an evaluation of
// its own. Taking all that wait per wake-up keeps the hand-over between the
// threads out of the figure, so only the evaluations themselves count.
gboolean deliver_waiting(gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  std::deque<std::string> scripts;
  {
    std::lock_guard lock(bench.mutex);
    scripts.swap(bench.waiting);
    bench.wake_pending = false;
  }
  for (const auto& script : scripts) {
    webkit_web_view_evaluate_javascript(bench.view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_evaluated, nullptr);
  }
  return G_SOURCE_REMOVE;
}

void post_event(Bench& bench, std::string_view line) {
  std::string script = "window.dispatchEvent(new CustomEvent(\"tessellor:events\",{detail:[[\"tsd-line\",";
  script += text::json_string(line);
  script += "]]}));undefined";
  std::lock_guard lock(bench.mutex);
  bench.waiting.push_back(std::move(script));
  if (bench.wake_pending) return;
  bench.wake_pending = true;
  g_idle_add(deliver_waiting, &bench);
}

void produce(Bench& bench) {
  std::string line;
  for (std::uint64_t seq = 0; seq < bench.count; ++seq) {
    line.clear();
    bench::append_flood_line(line, seq, bench.size);
    post_event(bench, line);
  }
  post_event(bench, bench::flood_end_line);
}

void on_result(GObject* view, GAsyncResult* result, gpointer data);

gboolean poll_result(gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  const char* script = "window.__benchResult";
  webkit_web_view_evaluate_javascript(bench.view, script, -1, nullptr, nullptr, nullptr, on_result, data);
  return G_SOURCE_REMOVE;
}

void on_result(GObject* view, GAsyncResult* result, gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    std::printf("%s\n", text);
    g_free(text);
    bench.exit_code = 0;
    g_object_unref(value);
    gtk_main_quit();
    return;
  }
  if (value != nullptr) g_object_unref(value);
  g_clear_error(&error);
  g_timeout_add(50, poll_result, data);
}

void on_armed(GObject* view, GAsyncResult* result, gpointer data) {
  on_evaluated(view, result, nullptr);
  auto& bench = *static_cast<Bench*>(data);
  bench.producer = std::thread([&bench] { produce(bench); });
  g_timeout_add(50, poll_result, data);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  if (event != WEBKIT_LOAD_FINISHED || bench.started) return;
  bench.started = true;
  const std::string arm = "window.__benchResult = null; (" + bench.check_source + ")(" +
                          std::to_string(bench.count) + "," + std::to_string(bench.size) +
                          ", (r) => { window.__benchResult = JSON.stringify(r); }); undefined";
  webkit_web_view_evaluate_javascript(view, arm.data(), static_cast<gssize>(arm.size()), nullptr, nullptr,
                                      nullptr, on_armed, data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_event_baseline <flood_check.js> <count> <size>\n");
    return 2;
  }
  Bench bench;
  std::ifstream file(argv[1]);
  std::stringstream source;
  source << file.rdbuf();
  bench.check_source = source.str();
  bench.count = std::strtoull(argv[2], nullptr, 10);
  bench.size = std::strtoull(argv[3], nullptr, 10);
  if (bench.check_source.empty() || bench.size < bench::flood_min_size) {
    std::fprintf(stderr, "bench_event_baseline: no check script, or lines shorter than %zu bytes\n",
                 bench::flood_min_size);
    return 2;
  }

  gtk_init(&argc, &argv);
  bench.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(bench.view, "load-changed", G_CALLBACK(on_load_changed), &bench);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bench.view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(bench.view,
                            "<!doctype html><title>bench</title><p>events, one evaluation each</p>",
                            "bench://localhost/");
  gtk_main();
  if (bench.producer.joinable()) bench.producer.join();
  std::fflush(stdout);
  std::_Exit(bench.exit_code);
}
