/*
 * Resolves a program name to a path. A name holding a slash passes through unchecked; otherwise
 * the executable's own folder is tried first, then each absolute PATH entry in order.
 */
#include "platform/posix/program_lookup.hpp"

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellor::platform {
namespace {

bool is_executable_file(const std::string& path) {
  struct stat info;
  // Only a regular file the process may execute counts, so directories are skipped.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string own_folder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // A failed readlink gives an empty folder, so the lookup goes straight to PATH.
  if (n <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(n));
  // Keeps everything before the last slash, so /opt/app/shell becomes /opt/app.
  return path.substr(0, path.rfind('/'));
}

}  // namespace

std::optional<std::string> find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  if (name.empty()) return std::nullopt;

  // Worked out once, on the first call.
  static const std::string folder = own_folder();
  if (!folder.empty() && is_executable_file(folder + "/" + name)) return folder + "/" + name;

  const char* path = std::getenv("PATH");
  // An unset PATH becomes one empty entry, which is skipped, leaving only the own folder.
  std::string_view rest = path ? path : "";
  while (true) {
    const auto colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    // An empty or relative entry means the current folder, which whoever
    // started the shell chose: never searched.
    if (dir.starts_with('/') && is_executable_file(dir + "/" + name)) return dir + "/" + name;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace tessellor::platform
