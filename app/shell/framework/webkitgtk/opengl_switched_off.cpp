/*
 * Records the earlier values of two environment switches, then sets both to turn OpenGL off while
 * the object lives. On destruction each switch gets its earlier value back, or is unset if it was
 * absent.
 */
#include "framework/webkitgtk/opengl_switched_off.hpp"

#include <glib.h>

namespace tessellor::framework::webkitgtk {
namespace {

// Absent and empty stay distinct: only an absent variable is unset later.
std::optional<std::string> value_of(const char* name) {
  const char* value = g_getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

OpenGlSwitchedOff::OpenGlSwitchedOff()
    : switches_{{"GDK_GL", value_of("GDK_GL")},
                {"WEBKIT_DISABLE_COMPOSITING_MODE", value_of("WEBKIT_DISABLE_COMPOSITING_MODE")}} {
  g_setenv("GDK_GL", "disable", TRUE);
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
}

OpenGlSwitchedOff::~OpenGlSwitchedOff() {
  for (const auto& each : switches_) {
    if (each.before) {
      g_setenv(each.name, each.before->c_str(), TRUE);
    } else {
      g_unsetenv(each.name);
    }
  }
}

}  // namespace tessellor::framework::webkitgtk
