#include "daemon/relays.hpp"

#include <optional>

#include "daemon/line_reader.hpp"
#include "platform/impossible.hpp"
#include "platform/standard_error.hpp"
#include "text/json_string.hpp"

namespace tessellor::daemon {

void stdout_reader(framework::AppHandle app, RunCounter run_counter, std::uint64_t run_number,
                   LastErrorLine last_error_line, platform::PipeReader output) {
  {
    std::optional<platform::PipeReader> pipe(std::move(output));
    {
      LineReader reader(*pipe);
      std::string line;
      // A failed send is dropped: the page may be gone, the lines go on.
      while (reader.next(line)) (void)app.emit("tsd-line", text::json_string(line));
    }
    pipe.reset();  // closed before the end is reported
  }

  // Only the current run reports its end: a start advances the counter
  // before it stops the tsd it replaces.
  if (run_counter->load() != run_number) return;

  auto guard = last_error_line->lock();
  if (guard.poisoned()) impossible("not poisoned");
  const std::string text = guard->empty() ? "tsd stopped" : "tsd stopped: " + *guard;
  (void)app.emit("tsd-exit", text::json_string(text));
}

void stderr_reader(LastErrorLine last_error_line, platform::PipeReader error) {
  LineReader reader(error);
  std::string line;
  while (reader.next(line)) {
    if (!platform::write_standard_error("tsd: " + line + "\n"))
      impossible("failed printing to stderr");
    auto guard = last_error_line->lock();
    if (guard.poisoned()) impossible("not poisoned");
    *guard = line;
  }
}

}  // namespace tessellor::daemon
