#include "line_writer.hpp"

#include "fd.hpp"

#include <cstdint>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tsd {
namespace {

// Whether writing this many bytes to the descriptor can't block: it is a
// pipe with room for them. A pipe keeps its bytes in pages and a new write
// may start a fresh page, hence the margin. Anything but a pipe is taken
// as possibly full.
bool pipe_has_room(int fd, std::size_t bytes) {
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  int unread = 0;
  if (capacity <= 0 || ::ioctl(fd, FIONREAD, &unread) != 0 || unread < 0) return false;
  constexpr std::size_t page_margin = 2 * 4096;
  return static_cast<std::size_t>(unread) + bytes + page_margin <= static_cast<std::size_t>(capacity);
}

// Nobody reads us any more: drop what is queued and tell the reader to
// stop taking requests. With the queue's lock held.
void output_gone(LineQueue& queue) {
  queue.gone = true;
  queue.lines.clear();
  const std::uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(queue.gone_fd, &one, sizeof one);
}

}  // namespace

void push_line(LineQueue& queue, std::string line) {
  line.push_back('\n');
  {
    std::lock_guard lock(queue.mutex);
    if (queue.gone) return;
    if (!queue.lines.empty() || queue.writing || !pipe_has_room(queue.output_fd, line.size())) {
      queue.lines.push_back(std::move(line));
      queue.changed.notify_one();
      return;
    }
    // The writer is idle and stays so: it only takes queued lines.
    if (!write_all(queue.output_fd, line)) output_gone(queue);
  }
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
    queue.writing = true;

    lock.unlock();
    const bool written = write_all(queue.output_fd, line);
    lock.lock();

    queue.writing = false;
    if (!written) output_gone(queue);
  }
}

}  // namespace tsd
