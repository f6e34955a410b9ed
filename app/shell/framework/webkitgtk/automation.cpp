// Test builds only: lets a WebDriver session drive the window. The driver
// launches the program with WEBKIT_INSPECTOR_SERVER set; the session then
// asks for a web view, and gets the window's own.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/webkitgtk/application.hpp"
#include "framework/webkitgtk/confinement.hpp"
#include "platform/standard_error.hpp"

namespace tessellor::framework::webkitgtk {
namespace {

#ifdef TESSELLOR_AUTOMATION
// The session gets the window's existing view rather than a new one, so the test drives exactly
// what the user would see.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer app) {
  return static_cast<Application*>(app)->view;
}

// Gives the session the product name and a version read from identity.version; parts sscanf cannot
// read stay 0, so 2.5 becomes 2.5.0.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer app) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, static_cast<Application*>(app)->config.identity.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(static_cast<Application*>(app)->config.identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Connected per session with the same Application pointer, which lives until the process ends.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), app);
}

void report(const std::string& line) { (void)platform::write_standard_error("automation: " + line + "\n"); }

void on_download_finished(WebKitDownload* download, gpointer) {
  const char* destination = webkit_download_get_destination(download);
  // A null destination, as when none was chosen, is written as nowhere.
  report(std::string("download ended: ") + webkit_uri_request_get_uri(webkit_download_get_request(download)) +
         " -> " + (destination != nullptr ? destination : "nowhere"));
}

void on_download_failed(WebKitDownload*, GError* error, gpointer) { report(std::string("download failed: ") + error->message); }

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

// Runs after the menu has been trimmed: the entries as they are shown.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Builds one line such as Copy | - | Paste: separators show as a dash, an entry without a label
  // as a question mark.
  std::string shown;
  for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    if (!shown.empty()) shown += " | ";
    if (webkit_context_menu_item_is_separator(item)) {
      shown += "-";
      continue;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const char* label = gtk_action_get_label(webkit_context_menu_item_get_action(item));
    G_GNUC_END_IGNORE_DEPRECATIONS
    shown += label != nullptr ? label : "?";
  }
  report("context menu: " + shown);
  // FALSE lets the menu show as usual; this handler only reports it.
  return FALSE;
}
#endif

}  // namespace

bool automation_requested() {
#ifdef TESSELLOR_AUTOMATION
  // Only whether the variable is set matters, not its value.
  return std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#else
  return false;
#endif
}

// Both handlers attach only when a driver started the program, so an undriven test build writes no
// automation lines.
void report_confinement_for_tests([[maybe_unused]] WebKitWebContext* context,
                                  [[maybe_unused]] WebKitWebView* view) {
#ifdef TESSELLOR_AUTOMATION
  if (!automation_requested()) return;
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  // Connected after, so it runs once the trimming handler has removed entries.
  g_signal_connect_after(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
#endif
}

void allow_automation([[maybe_unused]] Application& app) {
#ifdef TESSELLOR_AUTOMATION
  // Without this the context refuses the driver's session; the Application passed to the signal
  // must outlive the context.
  webkit_web_context_set_automation_allowed(app.context, TRUE);
  g_signal_connect(app.context, "automation-started", G_CALLBACK(on_automation_started), &app);
#endif
}

}  // namespace tessellor::framework::webkitgtk
