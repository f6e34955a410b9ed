#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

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

std::string noise() {
  std::mt19937 random(7);  // the same numbers on every platform
  std::string bytes(300000, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// What GNU cksum printed for these slices of the noise, so that the
// Windows build, which cannot run it, checks the same values: lengths
// around the 16- and 64-byte steps of the multiplying path, starts off any
// alignment.
TEST(PosixCksum, GivesWhatGnuCksumGaveForSlicesOfNoise) {
  struct Slice {
    std::size_t start, length;
    std::uint32_t expected;
  };
  const Slice slices[] = {{0, 64, 3726711035u},  {1, 65, 1918247625u},   {5, 127, 2643058372u},
                          {0, 128, 1589163631u}, {3, 1000, 1660531513u}, {0, 300000, 3782402009u}};
  const std::string bytes = noise();
  for (const auto& slice : slices)
    EXPECT_EQ(of(bytes.substr(slice.start, slice.length)), slice.expected) << slice.start << "+" << slice.length;
}

TEST(PosixCksum, EqualsGnuCksum) {
#ifdef _WIN32
  // cksum is a Linux program, which popen cannot reach from Windows; there the
  // install check compares with cksum inside WSL.
  GTEST_SKIP();
#endif
  const std::string bytes = noise();
  // Lengths around the eight-byte steps of the tables and the 16- and
  // 64-byte steps of the multiplying path, and starts off any alignment.
  std::vector<std::string> samples = {"", "a", "abc\n", "abcdefg", "abcdefgh", "abcdefghi", bytes.substr(1, 13),
                                      std::string(255, 'z'), std::string(256, 'z'), std::string(65536, '\xff'),
                                      bytes, bytes.substr(3, 299993)};
  for (std::size_t length : {15, 16, 17, 63, 64, 65, 79, 80, 81, 127, 128, 129, 143, 144, 191, 192, 193, 4111})
    samples.push_back(bytes.substr(length % 7, length));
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
