/*
 * Builds the shell's fixed framework configuration: identity, one main window, the content
 * security policy, embedded assets and the icon. The development server address is always set, but
 * only a build defining TESSELLOR_DEV_SERVER turns on use_dev_url.
 */
#include "config.hpp"

#include "content_security_policy.hpp"
#include "ui_assets.hpp"
#include "window_icon.hpp"

namespace tessellor {

framework::Config application_config() {
  framework::Config config;
  config.identity = {
      .product_name = product_name,
      .version = product_version,
      .identifier = "app.tessellor.shell",
  };
  // Opens at 1440×900 content, shrinks to 900×600 at least, has no maximum or fixed position, and
  // paints an opaque background.
  config.windows.push_back({
      .label = "main",
      .page = "index.html",
      .title = product_name,
      .content_size = {1440, 900},
      .min_content_size = {900, 600},
      .max_content_size = std::nullopt,
      .position = std::nullopt,
      .background = {14, 15, 13, 255},
  });
  config.security.content_security_policy = content_security_policy;
  config.assets = ui_assets();
  config.dev_url = "http://127.0.0.1:5173";
#ifdef TESSELLOR_DEV_SERVER
  config.use_dev_url = true;
#endif
  config.window_icon_png = WINDOW_ICON_PNG;
  return config;
}

}  // namespace tessellor
