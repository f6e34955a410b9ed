#pragma once
// The web view's settings: the page gets no file access, opens no window
// by script, and has no developer tools.

#include <webkit2/webkit2.h>

namespace tessellor::framework::webkitgtk {

void configure_view(WebKitWebView* view);

}  // namespace tessellor::framework::webkitgtk
