/*
 * Gives tests a fresh folder to work in, sh scripts written into it, whole-file reads and writes,
 * environment variables that are put back when a scope ends, and a check of whether a process is
 * still running. Folders go under HOME, or under the system temporary folder when HOME is unset.
 */
#include "support/scratch.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <signal.h>
#endif

namespace tessellor::testing_support {

std::filesystem::path scratch_folder(const std::string& name) {
  // Shared by every call, so two calls with the same name still get different folders, e.g. "x-0"
  // and then "x-1".
  static std::atomic<int> counter{0};
  const char* home = std::getenv("HOME");
  auto path = std::filesystem::path(home ? home : std::filesystem::temp_directory_path().string()) /
              "scratch" / (name + "-" + std::to_string(counter++));
  // Clears anything left at this path by an earlier run of the program before the folder is made
  // again.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body + "\n");
  // Owner gets read, write and execute, the group gets read and execute, and others get nothing.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  return path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is saved before the change so that the destructor can restore it.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
#ifdef _WIN32
  // Here an empty value removes the variable, so nullopt passes "".
  _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
#endif
}

ScopedEnvironment::~ScopedEnvironment() {
#ifdef _WIN32
  _putenv_s(name_.c_str(), previous_ ? previous_->c_str() : "");
#else
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
#endif
}

bool process_alive(long pid) {
#ifdef _WIN32
  (void)pid;
  // There is no /proc here, so every process counts as gone.
  return false;
#else
  std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(status, line)) return false;
  // The command name sits in parentheses and may itself hold ')', so the state is two characters
  // past the last one: in "123 (sh) S 1" the ')' is at 7 and 'S' is at 9.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
#endif
}

}  // namespace tessellor::testing_support
