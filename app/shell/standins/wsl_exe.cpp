// Stands in for wsl.exe on a Linux desktop: `wsl.exe -e <program> <args…>`
// runs the program with its arguments on this host, as WSL runs it in the
// default distribution: the streams and the exit status pass straight
// through, because the program replaces this process.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "-e") != 0) {
    std::fprintf(stderr, "usage: wsl.exe -e <program> [argument...]\n");
    return 1;
  }
  execvp(argv[2], argv + 2);
  std::fprintf(stderr, "wsl.exe: %s: %s\n", argv[2], std::strerror(errno));
  return 1;
}
