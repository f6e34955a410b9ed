#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "support/scratch.hpp"
#include "tsd_bytes.hpp"
#include "wsl/posix_cksum.hpp"

namespace tessellor::wsl {
namespace {

using testing_support::scratch_folder;
using testing_support::write_file;

// What GNU cksum prints first for the file.
std::uint32_t gnu_cksum(const std::string& path) {
  const std::string command = "cksum < '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  unsigned long value = 0;
  EXPECT_EQ(fscanf(pipe, "%lu", &value), 1);
  pclose(pipe);
  return static_cast<std::uint32_t>(value);
}

std::uint32_t of(const std::string& bytes) {
  return posix_cksum({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(PosixCksum, EqualsGnuCksum) {
#ifdef _WIN32
  // cksum is a Linux program, which popen cannot reach from Windows; there the
  // install check compares with cksum inside WSL.
  GTEST_SKIP();
#endif
  std::mt19937 random(7);
  std::string noise(300000, '\0');
  for (auto& byte : noise) byte = static_cast<char>(random());
  // Lengths around the eight-byte steps, and a start off any alignment.
  const std::string samples[] = {"", "a", "abc\n", "abcdefg", "abcdefgh", "abcdefghi", noise.substr(1, 13),
                                 std::string(255, 'z'), std::string(256, 'z'), std::string(65536, '\xff'),
                                 noise, noise.substr(3, 299993)};
  const auto folder = scratch_folder("cksum");
  for (const auto& sample : samples) {
    write_file(folder / "sample", sample);
    EXPECT_EQ(of(sample), gnu_cksum((folder / "sample").string())) << "length " << sample.size();
  }
}

TEST(PosixCksum, OfTheEmbeddedTsd) {
#ifdef _WIN32
  // cksum is a Linux program, which popen cannot reach from Windows; there the
  // install check compares with cksum inside WSL.
  GTEST_SKIP();
#endif
  const auto folder = scratch_folder("cksum-tsd");
  write_file(folder / "tsd", std::string(reinterpret_cast<const char*>(TSD_BYTES.data()), TSD_BYTES.size()));
  EXPECT_EQ(posix_cksum(TSD_BYTES), gnu_cksum((folder / "tsd").string()));
}

}  // namespace
}  // namespace tessellor::wsl
