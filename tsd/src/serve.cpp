#include "serve.hpp"

#include "fd.hpp"
#include "json_line.hpp"
#include "line_reader.hpp"
#include "line_writer.hpp"
#include "reply.hpp"
#include "tasks.hpp"

#include <sys/eventfd.h>
#include <system_error>
#include <thread>

namespace tsd {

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

  TaskGroup tasks;
  LineReader reader;
  reader.input_fd = input_fd;
  reader.stop_fd = gone.fd;
  while (auto line = next_line(reader)) {
    start_task(tasks, [&queue, line = std::move(*line)] { push_line(queue, reply_line(line)); });
  }

  wait_all(tasks);
  close_queue(queue);
  writer.join();
  return 0;
}

}  // namespace tsd
