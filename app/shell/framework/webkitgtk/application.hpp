#pragma once
// The running application on WebKitGTK: one window with one web view,
// the page's scheme, the command channel and the event pump. It is made
// once and lives until the process ends.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "framework/config.hpp"
#include "framework/invocation.hpp"
#include "framework/state_store.hpp"
#include "framework/webkitgtk/event_pump.hpp"
#include "framework/webkitgtk/open_requests.hpp"

namespace tessellor::framework::webkitgtk {

// The page's own origin: a scheme of the application's own.
inline constexpr const char* page_scheme = "tessellor";
inline constexpr const char* page_origin = "tessellor://localhost";
// The command channel's scheme.
inline constexpr const char* channel_scheme = "ipc";

struct Application {
  Application(Config config, WindowConfig window, std::shared_ptr<StateStore> state, CommandHandler handler);

  // Creates the window; an error describes why it could not be.
  std::string open();

  // Starts loading the page, which starts its web process.
  void load_page();

  // Whether the window may show this address: the page's origin only.
  bool is_own_address(std::string_view uri) const;

  Config config;
  WindowConfig window_config;
  std::shared_ptr<StateStore> state;
  CommandHandler handler;
  std::string origin;  // the page's origin: page_origin, or the dev server's
  bool automated = false;

  GtkWidget* window = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<EventPump> events;
  std::unique_ptr<OpenRequests> open_requests;
};

void serve_page_request(Application& app, WebKitURISchemeRequest* request);
void serve_channel_request(Application& app, WebKitURISchemeRequest* request);
// True when this is a test build started by a WebDriver driver; then the
// context accepts the driver's session and hands it the window's view.
bool automation_requested();
void allow_automation(Application& app);

}  // namespace tessellor::framework::webkitgtk
