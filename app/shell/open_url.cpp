#include "open_url.hpp"

#include "platform/process.hpp"

namespace tessellor {

Result<void> open_url(std::string url) {
  // Exact and case-sensitive, on the text as received: nothing else about
  // the address is judged here.
  if (!url.starts_with("https://")) return fail("only https links are opened");

  platform::Command command;
  command.program = "explorer.exe";
  command.args = {std::move(url)};
  auto child = platform::spawn(command);
  if (!child) return fail("couldn't open the link: " + child.error());
  return {};  // the process is let go: its handles close here, unwaited
}

}  // namespace tessellor
