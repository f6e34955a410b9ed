/*
 * Queues the work as a one-shot idle source on GLib's default main context. The heap copy runs
 * once, and the destroy notify then frees it.
 */
#include "framework/webkitgtk/main_thread.hpp"

#include <glib.h>

namespace tessellor::framework::webkitgtk {

void post_to_main(std::function<void()> work) {
  using Work = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer boxed) -> gboolean {
        (*static_cast<Work*>(boxed))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer boxed) { delete static_cast<Work*>(boxed); });
}

}  // namespace tessellor::framework::webkitgtk
