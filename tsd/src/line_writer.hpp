#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace tsd {

// Finished lines on their way to standard output, one whole line at a
// time. A line that can't wait on a full pipe without holding up the
// caller waits here for the one thread that writes the rest.
struct LineQueue {
  int output_fd = -1;
  int gone_fd = -1;  // an eventfd raised once the output is gone

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> lines;
  bool writing = false;  // the writer thread is between taking a line and writing it
  bool closed = false;
  bool gone = false;
};

// Sends a line (without its line feed); dropped once the output is gone.
// With nothing queued or being written and room for it in the output pipe,
// the line is written at once on the calling thread: the reply to a lone
// request then leaves without waking the writer thread. Otherwise it is
// queued for the writer. Called from one thread only, so that no line can
// slip in between the check and the write.
void push_line(LineQueue& queue, std::string line);

// No more lines will come: the writer drains what is queued and returns.
void close_queue(LineQueue& queue);

// The writer thread's body.
void write_lines(LineQueue& queue);

}  // namespace tsd
