#pragma once
// Impossible states (a poisoned lock, a stream that should have been piped)
// are not failures to report: they end the thread or command task in which
// they occur, with a fixed message on standard error. The unwinding is what
// lets a lock guard notice it and poison its mutex.

#include <exception>
#include <utility>

namespace tessellor {

struct ImpossibleState {
  const char* message;
};

[[noreturn]] inline void impossible(const char* message) { throw ImpossibleState{message}; }

// Writes "<message>\n" to standard error in one write.
void report_impossible(const char* message);

// Runs the body of a thread or task; an impossible state ends only it.
template <class Body>
void run_guarded(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const ImpossibleState& state) {
    report_impossible(state.message);
  }
}

}  // namespace tessellor
