/*
 * Reads stress sizes from environment variables and appends counts to a shared tally file, one
 * line per call.
 */
#include "support/stress_settings.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace tessellor::testing_support {

std::uint64_t stress_setting(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  // Text with no leading digits gives 0, and "12x" gives 12.
  return std::strtoull(value, nullptr, 10);
}

void tally(std::string_view what, std::uint64_t amount) {
  // Keeps lines from different threads in this process from mixing.
  static std::mutex file_lock;
  const char* path = std::getenv("TESSELLOR_STRESS_TALLY");
  if (path == nullptr || *path == '\0') return;
  std::lock_guard lock(file_lock);
  std::ofstream(path, std::ios::app) << what << ' ' << amount << '\n';
}

}  // namespace tessellor::testing_support
