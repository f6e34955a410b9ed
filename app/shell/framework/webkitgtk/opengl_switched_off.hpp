#pragma once
// The window draws without compositing (see page_settings.cpp), so neither
// GDK nor WebKit's side of the window needs OpenGL; left alone, both load
// Mesa as they start, a tenth of a second before the page can paint. They
// take these switches from the environment only: set while this lives, and
// put back as they were when it ends. The page's web process starts after:
// started with them, it now and then took half a second longer to show the
// page. Nothing the shell itself starts inherits them either.

#include <optional>
#include <string>

namespace tessellor::framework::webkitgtk {

class OpenGlSwitchedOff {
 public:
  OpenGlSwitchedOff();
  ~OpenGlSwitchedOff();
  OpenGlSwitchedOff(const OpenGlSwitchedOff&) = delete;
  OpenGlSwitchedOff& operator=(const OpenGlSwitchedOff&) = delete;

 private:
  struct Switch {
    const char* name;
    std::optional<std::string> before;
  };
  Switch switches_[2];
};

}  // namespace tessellor::framework::webkitgtk
