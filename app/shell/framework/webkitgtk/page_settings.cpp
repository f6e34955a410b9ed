#include "framework/webkitgtk/page_settings.hpp"

namespace tessellor::framework::webkitgtk {

// The window shows one local page and never browses. Drawing it without
// compositing saves about 90 MB of the web process's memory (measured with
// bench/run), paints the first frame sooner, and looks the same: only the
// edges of letters differ, by a few levels of 255. WebKit's memory-saving
// settings for a single page (the document-viewer cache model, no
// back-forward cache, WebGL, media, smooth scrolling and DNS prefetching
// off) saved nothing measurable here, so they stay at WebKit's defaults.
void configure_view(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace tessellor::framework::webkitgtk
