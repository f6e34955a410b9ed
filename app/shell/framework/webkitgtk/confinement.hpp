#pragma once
// Keeps the page inside its window: no download leaves it for the user's
// folders, and the context menu offers nothing that navigates, opens a
// window or downloads.

#include <webkit2/webkit2.h>

namespace tessellor::framework::webkitgtk {

// Every download is cancelled as it starts, before any destination is
// chosen, so not even a partial file is written.
void refuse_downloads(WebKitWebContext* context);

// Keeps only the copy and editing entries of every context menu.
void trim_context_menus(WebKitWebView* view);

// Test builds driven by WebDriver: writes each download's end and each
// menu as shown to standard error, as lines beginning "automation: ", so a
// test can wait for them.
void report_confinement_for_tests(WebKitWebContext* context, WebKitWebView* view);

}  // namespace tessellor::framework::webkitgtk
