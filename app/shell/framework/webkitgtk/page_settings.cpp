#include "framework/webkitgtk/page_settings.hpp"

namespace tessellor::framework::webkitgtk {

// WebKit's memory-saving settings for a single page (the document-viewer
// cache model, no back-forward cache, WebGL, media, smooth scrolling and
// DNS prefetching off) saved nothing measurable here. Compositing off does
// save (about 90 MB in the web process), but then WebKit's own snapshots
// of the view, which automation's screenshots use, can hang; so all
// stay at WebKit's defaults.
void configure_view(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
}

}  // namespace tessellor::framework::webkitgtk
