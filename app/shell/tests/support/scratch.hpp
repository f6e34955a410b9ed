#pragma once
// Scratch files for tests: a fresh folder, executable scripts that play
// tsd, and environment variables set for the length of a test.

#include <filesystem>
#include <optional>
#include <string>

namespace tessellor::testing_support {

// A new empty folder under the test program's temporary HOME.
std::filesystem::path scratch_folder(const std::string& name);

// Writes an executable sh script and returns its path.
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Sets (or, with nullopt, unsets) a variable and restores it on destruction.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Whether a process with this id still exists (and is not a zombie).
bool process_alive(long pid);

}  // namespace tessellor::testing_support
