// run_backend on WebKitGTK: checks the configuration, opens the window and
// runs GTK's loop. Closing the window ends the process right there.

#include <cstdio>
#include <cstdlib>

#include "framework/backend.hpp"
#include "framework/webkitgtk/application.hpp"
#include "framework/webkitgtk/opengl_switched_off.hpp"

namespace tessellor::framework {

std::string run_backend(Config config, std::shared_ptr<StateStore> state, CommandHandler handler) {
  const WindowConfig* main_window = nullptr;
  for (const auto& window : config.windows)
    if (window.label == "main") main_window = &window;
  if (main_window == nullptr) return "the configuration has no window \"main\"";
  if (!config.use_dev_url && config.assets.find("/" + main_window->page) == nullptr) {
    return "the page " + main_window->page + " is not among the embedded files";
  }
  // Before GTK starts: the program name becomes the class of its windows.
  g_set_prgname(config.identity.identifier.c_str());
  g_set_application_name(config.identity.product_name.c_str());
  const WindowConfig window = *main_window;
  // Lives as long as the process: command tasks and tsd's readers may hold
  // on to its parts until the very end.
  webkitgtk::Application* app = nullptr;
  {
    // While GTK, the web context and the window start; the page's web
    // process starts after.
    const webkitgtk::OpenGlSwitchedOff opengl_off;
    if (!gtk_init_check(nullptr, nullptr)) return "GTK cannot open the display";
    gdk_set_program_class(config.identity.product_name.c_str());
    app = new webkitgtk::Application(std::move(config), window, std::move(state), std::move(handler));
    if (auto error = app->open(); !error.empty()) return error;
  }
  app->load_page();

  gtk_main();
  // Command tasks and readers still running end with the process; nothing
  // waits for them and nothing is torn down under them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace tessellor::framework
