// Starts a program with the moment of its start in BENCH_START_NS (wall
// clock, nanoseconds), taken right before the exec, so a figure can count
// from the very start of the process. BENCH_PRELOAD becomes the program's
// LD_PRELOAD here, so the library is not loaded into this launcher too.
//
//   bench_launch <program> [argument...]

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_launch <program> [argument...]\n");
    return 2;
  }
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const std::string stamp = std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  setenv("BENCH_START_NS", stamp.c_str(), 1);
  if (const char* preload = std::getenv("BENCH_PRELOAD")) {
    setenv("LD_PRELOAD", preload, 1);
    unsetenv("BENCH_PRELOAD");
  }
  execv(argv[1], argv + 1);
  std::fprintf(stderr, "bench_launch: %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
