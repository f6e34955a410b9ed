// Test builds only: lets a WebDriver session drive the window. The driver
// launches the program with WEBKIT_INSPECTOR_SERVER set; the session then
// asks for a web view, and gets the window's own.

#include <cstdlib>

#include "framework/webkitgtk/application.hpp"

namespace tessellor::framework::webkitgtk {
namespace {

#ifdef TESSELLOR_AUTOMATION
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer app) {
  return static_cast<Application*>(app)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer app) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, static_cast<Application*>(app)->config.identity.product_name.c_str());
  webkit_application_info_set_version(info, 2, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), app);
}
#endif

}  // namespace

bool automation_requested() {
#ifdef TESSELLOR_AUTOMATION
  return std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#else
  return false;
#endif
}

void allow_automation([[maybe_unused]] Application& app) {
#ifdef TESSELLOR_AUTOMATION
  webkit_web_context_set_automation_allowed(app.context, TRUE);
  g_signal_connect(app.context, "automation-started", G_CALLBACK(on_automation_started), &app);
#endif
}

}  // namespace tessellor::framework::webkitgtk
