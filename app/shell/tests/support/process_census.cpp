/*
 * Reads /proc to list what this process holds: its descriptor entries with their link targets, its
 * thread entries with their names, and every process whose stat names it as parent. The entries,
 * first_line and read_stat helpers do the reading. take_census combines them. kill_child checks
 * parenthood through read_stat before it signals through a pidfd. No state lasts between calls, so
 * two censuses are compared by the caller.
 */
#include "support/process_census.hpp"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessellor::testing_support {
namespace {

// Names beginning with a dot are skipped, which drops "." and "..". A folder that cannot be opened
// gives an empty list.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// State and parent from /proc/<pid>/stat; the name may hold anything, so
// the fields are read after its closing parenthesis.
bool read_stat(long pid, char& state, long& parent) {
  const std::string line = first_line("/proc/" + std::to_string(pid) + "/stat");
  // For "42 (a) b) Z 7 ...", the last ')' leaves " Z 7 ...", which gives state 'Z' and parent 7.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  return static_cast<bool>(fields >> state >> parent);
}

}  // namespace

std::size_t Census::zombies() const {
  return static_cast<std::size_t>(
      std::count_if(children.begin(), children.end(), [](const ChildProcess& c) { return c.state == 'Z'; }));
}

std::string Census::describe() const {
  std::string text = std::to_string(descriptors) + " descriptors [" + descriptor_targets + "], " +
                     std::to_string(threads) + " threads [" + thread_names + "], children [";
  for (const auto& child : children) text += std::to_string(child.pid) + ":" + child.state + ";";
  return text + "]";
}

std::vector<ChildProcess> children_of_this_process() {
  const long self = ::getpid();
  std::vector<ChildProcess> children;
  for (const auto& name : entries("/proc")) {
    // Only all-digit names are processes, so entries such as "self" are skipped. A process that
    // ends between the listing and the read fails read_stat and is left out.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::stol(name);
    char state;
    long parent;
    if (read_stat(pid, state, parent) && parent == self) children.push_back({pid, state});
  }
  return children;
}

Census take_census() {
  Census census;
  // The count includes the descriptor opendir holds while it lists the folder. That descriptor is
  // there in every census, so comparisons still hold.
  const auto descriptors = entries("/proc/self/fd");
  census.descriptors = descriptors.size();
  for (const auto& fd : descriptors) {
    char target[512] = {};
    // readlink writes no terminator, so the length comes from n, capped at 511 bytes. A failure
    // (-1) gives an empty target.
    const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
    census.descriptor_targets += fd + "->" + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0) + ";";
  }
  const auto tasks = entries("/proc/self/task");
  census.threads = tasks.size();
  for (const auto& task : tasks) census.thread_names += first_line("/proc/self/task/" + task + "/comm") + ";";
  census.children = children_of_this_process();
  return census;
}

bool kill_child(long pid) {
  // The descriptor pins the process that has this id now; if that is still
  // our child after it was taken, the signal reaches our child or nobody.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (handle < 0) return false;
  char state;
  long parent;
  const bool ours = read_stat(pid, state, parent) && parent == ::getpid();
  // The signal goes only when the parent check passed, and the handle is closed either way.
  const bool sent = ours && ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) == 0;
  ::close(handle);
  return sent;
}

}  // namespace tessellor::testing_support
