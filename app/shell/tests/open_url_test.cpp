#include <gtest/gtest.h>

#include <thread>

#include "open_url.hpp"
#include "support/scratch.hpp"

namespace tessellor {
namespace {

using testing_support::read_file;
using testing_support::scratch_folder;
using testing_support::ScopedEnvironment;
using testing_support::write_script;

TEST(OpenUrl, RefusesAnythingButTheExactHttpsPrefix) {
  const std::string refused[] = {"", "https:/", "http://example.com", "HTTPS://example.com",
                                 " https://example.com", "file:///etc/passwd", "mailto:someone@example.com",
                                 "Https://example.com"};
  for (const auto& url : refused) {
    auto result = open_url(url);
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error(), "only https links are opened") << url;
  }
}

// The explorer.exe stand-in hands the address to xdg-open; this one writes
// its arguments, one per line, into a file.
class OpenUrlStarts : public ::testing::Test {
 protected:
  std::filesystem::path folder = scratch_folder("opener");
  std::filesystem::path record = folder / "opened";
  ScopedEnvironment path{"PATH", folder.string() + ":" + std::getenv("PATH")};

  void SetUp() override {
    write_script(folder / "xdg-open",
                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + ".tmp'; mv '" +
                     record.string() + ".tmp' '" + record.string() + "'");
  }

  std::string opened() {
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(record);
  }
};

TEST_F(OpenUrlStarts, TheAddressAsOneArgumentWhateverItHolds) {
#ifdef _WIN32
  // The Windows explorer.exe stand-in records its arguments itself: see the
  // Windows tests.
  GTEST_SKIP();
#endif
  const std::string urls[] = {"https://", "https://example.com/a b", "https://example.com/\"quoted\"",
                              "https://--help", "https://example.com/$(touch pwned)'x'\\"};
  for (const auto& url : urls) {
    std::filesystem::remove(record);
    ASSERT_TRUE(open_url(url)) << url;
    EXPECT_EQ(opened(), url + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(OpenUrl, ANulByteStartsNothing) {
  auto result = open_url(std::string("https://a\0b", 11));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "couldn't open the link: nul byte found in provided data");
}

TEST(OpenUrl, WithoutTheOpenerProgram) {
#ifdef _WIN32
  // Windows keeps an explorer.exe in its system folder, which the search for
  // a program finds before PATH.
  GTEST_SKIP();
#endif
  ScopedEnvironment path("PATH", "/usr/bin:/bin");
  auto result = open_url("https://example.com");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "couldn't open the link: program not found");
}

}  // namespace
}  // namespace tessellor
