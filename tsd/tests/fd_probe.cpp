// Prints its open descriptors on one line, as "0=/dev/null 1=pipe 2=...".
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

int main() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return 1;
  std::set<int> fds;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    // The descriptor that opendir holds is itself listed; skipping it keeps the probe's own handle
    // out of the line.
    if (fd != dirfd(listing)) fds.insert(fd);
  }
  closedir(listing);

  std::string line;
  for (const int fd : fds) {
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not end the text with a null, so its length is used; a failed read prints ?.
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    std::string what = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
    // Pipe links carry an inode number, as in pipe:[1234]; trimming them to pipe keeps the line
    // the same on every run.
    if (what.rfind("pipe:", 0) == 0) what = "pipe";
    if (!line.empty()) line += ' ';
    line += std::to_string(fd) + "=" + what;
  }
  std::printf("%s\n", line.c_str());
  return 0;
}
