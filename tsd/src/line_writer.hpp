#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace tsd {

// Finished lines waiting for the one thread that writes standard output,
// so lines from requests running side by side never interleave.
struct LineQueue {
  int output_fd = -1;
  int gone_fd = -1;  // an eventfd raised once the output is gone

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> lines;
  bool closed = false;
  bool gone = false;
};

// Queues a line (without its line feed); dropped once the output is gone.
void push_line(LineQueue& queue, std::string line);

// No more lines will come: the writer drains what is queued and returns.
void close_queue(LineQueue& queue);

// The writer thread's body.
void write_lines(LineQueue& queue);

}  // namespace tsd
