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
  std::string product_name;  // the application's name on the desktop
  std::string version;       // major.minor.patch, a pre-release part after "-"
  // Reverse-domain form; the desktop knows the program by it (its
  // program name, and so the instance part of its windows' class).
  std::string identifier;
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
};

struct SecurityConfig {
  // The page's only policy, sent as its Content-Security-Policy header.
  std::string content_security_policy;
};

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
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
