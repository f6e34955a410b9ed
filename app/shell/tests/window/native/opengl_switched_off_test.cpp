// The OpenGL switches hold while the window starts, and whatever the user
// had set before is there again afterwards, for the processes started later.
#include <gtest/gtest.h>
#include <glib.h>

#include <optional>
#include <string>

#include "framework/webkitgtk/opengl_switched_off.hpp"

namespace tessellor::framework::webkitgtk {
namespace {

std::optional<std::string> value_of(const char* name) {
  const char* value = g_getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    g_setenv(name, value->c_str(), TRUE);
  } else {
    g_unsetenv(name);
  }
}

TEST(OpenGlSwitchedOff, SetsBothSwitchesAndPutsBackWhatWasThere) {
  struct Case {
    std::optional<std::string> gdk_gl, compositing;
  };
  const Case cases[] = {{std::nullopt, std::nullopt}, {"always", "0"}, {"", std::nullopt}};
  const Case found{value_of("GDK_GL"), value_of("WEBKIT_DISABLE_COMPOSITING_MODE")};
  for (const auto& before : cases) {
    set_or_unset("GDK_GL", before.gdk_gl);
    set_or_unset("WEBKIT_DISABLE_COMPOSITING_MODE", before.compositing);
    {
      const OpenGlSwitchedOff opengl_off;
      EXPECT_EQ(value_of("GDK_GL"), "disable");
      EXPECT_EQ(value_of("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
    }
    EXPECT_EQ(value_of("GDK_GL"), before.gdk_gl);
    EXPECT_EQ(value_of("WEBKIT_DISABLE_COMPOSITING_MODE"), before.compositing);
  }
  // The other tests in this program see the environment they started with.
  set_or_unset("GDK_GL", found.gdk_gl);
  set_or_unset("WEBKIT_DISABLE_COMPOSITING_MODE", found.compositing);
}

}  // namespace
}  // namespace tessellor::framework::webkitgtk
