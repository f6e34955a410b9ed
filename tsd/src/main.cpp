// tsd: answers the desktop program's JSON-RPC requests on standard input and
// output from inside a Linux environment.
#include "fd.hpp"
#include "serve.hpp"
#include "version.hpp"

#include <csignal>
#include <string>
#include <string_view>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    tsd::write_all(STDOUT_FILENO, std::string(tsd::version) + "\n");
    return 0;
  }

  // A closed output shows up as a failed write we handle, not as a signal
  // that kills us with replies still queued.
  std::signal(SIGPIPE, SIG_IGN);
  // Whoever started us may have ignored SIGCHLD, which would reap our
  // children before we can read how they ended.
  std::signal(SIGCHLD, SIG_DFL);

  return tsd::serve(STDIN_FILENO, STDOUT_FILENO);
}
