// Stands in for explorer.exe on a Linux desktop: hands its one argument, an
// address, to the desktop's opener.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: explorer.exe <address>\n");
    return 1;
  }
  char opener[] = "xdg-open";
  char* args[] = {opener, argv[1], nullptr};
  execvp(opener, args);
  std::fprintf(stderr, "explorer.exe: xdg-open: %s\n", std::strerror(errno));
  return 1;
}
