#include "serve.hpp"

#include "event_loop.hpp"
#include "fd.hpp"
#include "health.hpp"
#include "json_line.hpp"
#include "line_reader.hpp"
#include "line_writer.hpp"
#include "methods.hpp"
#include "utf8.hpp"

#include <cerrno>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tsd {
namespace {

// Reads standard input for the loop. Reading ends for good at the end of
// the input, on a read error, at a line that is not UTF-8, or once the
// output is gone; the requests already started still run to their end.
struct Input {
  EventLoop& loop;
  Services& services;
  int fd;
  LineBuffer buffer;
  EventLoop::Key input_watch = 0;
  EventLoop::Key gone_watch = 0;

  void stop() {
    loop.cancel(input_watch);
    loop.cancel(gone_watch);
  }

  // False once a line that is not UTF-8 ended reading.
  bool take(const std::string& line) {
    if (!is_valid_utf8(line)) {
      stop();
      return false;
    }
    handle_line(services, line);
    return true;
  }

  void readable() {
    char chunk[64 * 1024];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno != EINTR && errno != EAGAIN) stop();
      return;
    }
    if (got == 0) {
      stop();
      if (auto line = last_line(buffer)) take(*line);
      return;
    }
    append(buffer, std::string_view(chunk, static_cast<std::size_t>(got)));
    while (auto line = next_line(buffer)) {
      if (!take(*line)) return;
    }
  }
};

}  // namespace

int serve(int input_fd, int output_fd) {
  const UniqueFd gone(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!gone.valid()) return 0;

  LineQueue queue;
  queue.output_fd = output_fd;
  queue.gone_fd = gone.fd;
  std::thread writer;
  try {
    writer = std::thread([&queue] { write_lines(queue); });
  } catch (const std::system_error&) {
    return 0;
  }

  push_line(queue, ready_line());

  EventLoop loop;
  HealthChecks health(loop, [&queue](std::uint64_t id, const Health& report) {
    push_line(queue, result_line(id, health_answer(report)));
  });
  Services services{queue, health};
  Input input{loop, services, input_fd, {}};
  input.input_watch = loop.watch(input_fd, [&input] { input.readable(); });
  input.gone_watch = loop.watch(gone.fd, [&input] { input.stop(); });
  loop.run();

  close_queue(queue);
  writer.join();
  return 0;
}

}  // namespace tsd
