/*
 * Builds the WebKitGTK window for one Application. open() creates the web context with per-user
 * profile folders, registers the page and channel schemes, makes the web view with its policy,
 * load and crash handlers, and puts it in a sized top-level window. load_page() is called only
 * after open() succeeds. Every handler gets the Application as user data and shares its origin,
 * window_config and open_requests, so navigation is held to the page's origin both before a load
 * and after it commits.
 */
#include "framework/webkitgtk/application.hpp"

#include <cstdio>
#include <cstdlib>

#include "framework/webkitgtk/confinement.hpp"
#include "framework/webkitgtk/page_settings.hpp"
#include "platform/standard_error.hpp"

namespace tessellor::framework::webkitgtk {
namespace {

// Recovers the Application given as user data; every signal and scheme handler here is registered
// with this Application's address.
Application& of(gpointer data) { return *static_cast<Application*>(data); }

std::string profile_folder(const char* base) { return std::string(base) + "/tessellor"; }

// GDK wants channels from 0 to 1: 255 maps to 1.0 and 128 to about 0.502.
GdkRGBA rgba(Color color) {
  return {color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

// The window shows the background colour until the page paints; the web
// view alone would leave the frame around it to the theme.
void paint_window_background(GtkWidget* window, Color color) {
  // Alpha goes into the CSS as a fraction with three decimals, e.g. 128 becomes 0.502, while the
  // colour channels stay 0 to 255.
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", color.red, color.green,
                color.blue, color.alpha / 255.0);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// An empty span keeps GTK's default icon; a PNG that fails to decode is ignored, and the loader is
// still closed before it is released.
void set_default_icon(std::span<const std::uint8_t> png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& app = of(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request with no URI is refused like a foreign one; both are ignored in place, so the
      // window stays on its page.
      if (uri == nullptr || !app.is_own_address(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Requests for a new window are refused; other decision types return FALSE so WebKit handles
    // them as it would by default.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// The view reports loads of its main frame only, and none for a move
// within the document (a fragment, pushState): a load that starts is the
// page leaving its document. Its open calls are failed then, before the
// next document can ask for anything, and once more at the commit for
// calls the old document made meanwhile. Should anything but the page's
// origin ever commit in the window, the window goes back to the page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& app = of(data);
  if (event == WEBKIT_LOAD_STARTED) app.open_requests->fail_all();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  app.open_requests->fail_all();
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && !app.is_own_address(uri)) {
    webkit_web_view_load_uri(view, (app.origin + "/" + app.window_config.page).c_str());
  }
}

// Returning null creates no web view, so a request for a new window opens nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A page's window.close() destroys the GTK window, whose destroy handler ends gtk_main.
void on_close(WebKitWebView*, gpointer data) { gtk_widget_destroy(of(data).window); }

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  // Terminations asked for through the API are ignored; any other ends the process at once with
  // status 101, running no exit handlers.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  (void)platform::write_standard_error(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                           ? "the page's web process ran out of memory\n"
                                           : "the page's web process crashed\n");
  std::_Exit(101);
}

}  // namespace

// origin is declared after config, so it reads the already moved-in config: the dev server's URL
// when use_dev_url is set, page_origin otherwise.
Application::Application(Config config_, WindowConfig window_, std::shared_ptr<StateStore> state_,
                         CommandHandler handler_)
    : config(std::move(config_)),
      window_config(std::move(window_)),
      state(std::move(state_)),
      handler(std::move(handler_)),
      origin(config.use_dev_url ? config.dev_url : page_origin) {}

bool Application::is_own_address(std::string_view uri) const {
  return uri.substr(0, origin.size() + 1) == origin + "/";
}

std::string Application::open() {
  // Made before schemes and signals are hooked up, as the channel and load handlers use it from
  // their first call.
  open_requests = std::make_unique<OpenRequests>(origin);

  const std::string data_folder = profile_folder(g_get_user_data_dir());
  const std::string cache_folder = profile_folder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr);
  context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (context == nullptr) return "the web context cannot be created";

  webkit_web_context_register_uri_scheme(
      context, page_scheme,
      [](WebKitURISchemeRequest* request, gpointer app) { serve_page_request(of(app), request); }, this, nullptr);
  webkit_web_context_register_uri_scheme(
      context, channel_scheme,
      [](WebKitURISchemeRequest* request, gpointer app) { serve_channel_request(of(app), request); }, this,
      nullptr);

  // Decided before the view is made, as is-controlled-by-automation can only be set when the view
  // is constructed.
  automated = automation_requested();
  if (automated) allow_automation(*this);

  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                      automated ? TRUE : FALSE, nullptr));
  if (view == nullptr) return "the web view cannot be created";
  events = std::make_shared<EventPump>(view);

  configure_view(view);

  // Hooked before refuse_downloads and trim_context_menus; its menu handler is connected after, so
  // it still sees the trimmed menu.
  report_confinement_for_tests(context, view);
  refuse_downloads(context);
  trim_context_menus(view);

  const GdkRGBA background = rgba(window_config.background);
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  set_default_icon(config.window_icon_png);
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), window_config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), window_config.content_size.width,
                              window_config.content_size.height);
  // The minimum size is always set; the maximum only when configured, and GDK_HINT_MAX_SIZE tells
  // GTK to honour it.
  GdkGeometry limits{};
  int hints = GDK_HINT_MIN_SIZE;
  limits.min_width = window_config.min_content_size.width;
  limits.min_height = window_config.min_content_size.height;
  if (window_config.max_content_size) {
    limits.max_width = window_config.max_content_size->width;
    limits.max_height = window_config.max_content_size->height;
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, static_cast<GdkWindowHints>(hints));
  if (window_config.position) {
    gtk_window_move(GTK_WINDOW(window), window_config.position->first, window_config.position->second);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), window_config.resizable);
  paint_window_background(window, window_config.background);
  // Destroying the window, by the user or through on_close, ends gtk_main and with it the
  // backend's run.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (window_config.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (window_config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return {};
}

// Uses view, so it needs a successful open(); the address is built as on_load_changed builds it.
void Application::load_page() { webkit_web_view_load_uri(view, (origin + "/" + window_config.page).c_str()); }

}  // namespace tessellor::framework::webkitgtk
