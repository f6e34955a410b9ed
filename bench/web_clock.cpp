// Loaded into the window's web process as a WebKit web extension (the page
// probe points the web context at its folder). It gives the page two
// functions that the page's own clock can't:
//   __benchNowUs()  monotonic time in microseconds (performance.now() in
//                   this WebKit ticks in whole milliseconds);
//   __benchPssKb()  the proportional set size, in KiB, of the whole window:
//                   the program that started this web process and every
//                   WebKit helper process it started (not tsd).
// Both are plain synchronous calls, so a figure can be taken at the exact
// moment the page is in a given state.

#include <dirent.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double now_us(gpointer = nullptr) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The "Pss:" line of /proc/<pid>/smaps_rollup, in KiB; 0 when unreadable.
long pss_kb(long pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, "Pss:", 4) == 0) {
      kb = std::strtol(line + 4, nullptr, 10);
      break;
    }
  }
  std::fclose(file);
  return kb;
}

// Parent and name of a process, from /proc/<pid>/stat.
bool parent_and_name(long pid, long& parent, std::string& name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  char text[1024];
  const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[n] = '\0';
  const char* open = std::strchr(text, '(');
  const char* close = std::strrchr(text, ')');
  if (open == nullptr || close == nullptr || close < open) return false;
  name.assign(open + 1, close);
  char state = 0;
  return std::sscanf(close + 1, " %c %ld", &state, &parent) == 2;
}

double window_pss_kb(gpointer) {
  const long program = getppid();
  long total = pss_kb(program);
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0') continue;
      long parent = 0;
      std::string name;
      if (parent_and_name(pid, parent, name) && parent == program && name.rfind("WebKit", 0) == 0)
        total += pss_kb(pid);
    }
    closedir(proc);
  }
  return static_cast<double>(total);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* clock = jsc_value_new_function(context, "__benchNowUs", G_CALLBACK(now_us), nullptr, nullptr,
                                           G_TYPE_DOUBLE, 0);
  jsc_context_set_value(context, "__benchNowUs", clock);
  g_object_unref(clock);
  JSCValue* pss = jsc_value_new_function(context, "__benchPssKb", G_CALLBACK(window_pss_kb), nullptr, nullptr,
                                         G_TYPE_DOUBLE, 0);
  jsc_context_set_value(context, "__benchPssKb", pss);
  g_object_unref(pss);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
