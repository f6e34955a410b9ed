#pragma once

#include "event_loop.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tsd {

// One run of a program whose first line of standard output we want.
struct ProgramRun {
  std::string program;  // without a slash it is looked up in PATH
  std::vector<std::string> arguments;
  std::chrono::milliseconds limit{5000};
};

// What a run that finished within its limit printed. `first_line` holds the
// raw bytes before the first line feed (or all of the output when no line
// feed came); it is empty-handed when the program printed nothing.
struct ProgramOutput {
  std::optional<std::string> first_line;
  int wait_status = 0;
};

// The program could not be started, or it outlived its limit and was killed.
struct ProgramFailure {
  std::string message;
};

using ProgramOutcome = std::variant<ProgramOutput, ProgramFailure>;

// Starts the program with standard input from /dev/null, standard error
// discarded and none of our other descriptors, in a process group of its
// own so that a run past its limit is killed along with anything it
// started. `done` is called once, from the loop, when the program has ended
// (or could not start); the answer does not wait for what the program left
// running with our pipe open.
void run_for_first_line(EventLoop& loop, const ProgramRun& run, std::function<void(ProgramOutcome)> done);

}  // namespace tsd
