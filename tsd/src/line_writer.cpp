#include "line_writer.hpp"

#include "fd.hpp"

#include <cstdint>
#include <unistd.h>

namespace tsd {

void push_line(LineQueue& queue, std::string line) {
  {
    std::lock_guard lock(queue.mutex);
    if (queue.gone) return;
    line.push_back('\n');
    queue.lines.push_back(std::move(line));
  }
  queue.changed.notify_one();
}

void close_queue(LineQueue& queue) {
  {
    std::lock_guard lock(queue.mutex);
    queue.closed = true;
  }
  queue.changed.notify_one();
}

void write_lines(LineQueue& queue) {
  std::unique_lock lock(queue.mutex);
  for (;;) {
    queue.changed.wait(lock, [&] { return queue.closed || !queue.lines.empty(); });
    if (queue.lines.empty()) return;
    std::string line = std::move(queue.lines.front());
    queue.lines.pop_front();

    lock.unlock();
    const bool written = write_all(queue.output_fd, line);
    lock.lock();

    if (!written) {
      // Nobody reads us any more: drop what is queued and tell the reader
      // to stop taking requests.
      queue.gone = true;
      queue.lines.clear();
      const std::uint64_t one = 1;
      [[maybe_unused]] auto ignored = ::write(queue.gone_fd, &one, sizeof one);
    }
  }
}

}  // namespace tsd
