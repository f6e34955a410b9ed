// Every test program runs with a HOME of its own, so nothing a test does
// (installing tsd, a web view profile, a cache) can touch the user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::filesystem::path make_temporary_home() {
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    auto candidate = base / ("tessellor-test-home-" + std::to_string(
#ifdef _WIN32
                                                          GetCurrentProcessId()
#else
                                                          getpid()
#endif
                                                          ) +
                             "-" + std::to_string(attempt));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) return candidate;
  }
}

void set_variable(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const auto home = make_temporary_home();
  set_variable("HOME", home.string());
  set_variable("XDG_DATA_HOME", (home / ".local/share").string());
  set_variable("XDG_CONFIG_HOME", (home / ".config").string());
  set_variable("XDG_CACHE_HOME", (home / ".cache").string());
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return status;
}
