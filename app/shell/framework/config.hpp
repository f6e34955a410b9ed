#pragma once
// What an application tells the framework before the window opens. Built
// once, handed over by value, never changed afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/assets.hpp"

namespace tessellor::framework {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain form
  std::string description;
  std::string package_name;
};

struct Size {
  int width;
  int height;
};

struct Color {
  std::uint8_t red, green, blue, alpha;
};

struct WindowConfig {
  std::string label;
  std::string page;  // a path of the asset table, without the leading "/"
  std::string title;
  Size content_size;
  Size min_content_size;
  std::optional<Size> max_content_size;
  std::optional<std::pair<int, int>> position;
  Color background;
  bool resizable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool zoom_hotkeys = false;
};

struct SecurityConfig {
  // The page's only policy, sent as its Content-Security-Policy header.
  std::string content_security_policy;
  bool freeze_prototype = false;
  bool global_api_object = false;
  bool isolation_frame = false;
  bool asset_protocol = false;  // serving files from disk
};

// Commands beyond the application's own that the page may call, by window.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool local_only = true;
  std::vector<std::string> permissions;
};

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::vector<Capability> capabilities;
  AssetTable assets;
  // Loopback address of the development server; only a development build
  // of the shell loads the page from it.
  std::string dev_url;
  bool use_dev_url = false;
  // Packaging icon shown by the window where the platform takes one from
  // the program (PNG bytes); empty when there is none.
  std::span<const std::uint8_t> window_icon_png;
};

}  // namespace tessellor::framework
