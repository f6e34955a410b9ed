#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "windows/windows_support.hpp"

namespace tessellor::platform {
namespace {

using testing_support::ScopedWideEnvironment;

TEST(WindowsEnvironment, ValuesAreReadAsUtf16) {
  struct Case {
    std::wstring value;
    std::string utf8;  // when valid
    bool valid;
  };
  const Case cases[] = {
      {L"/home/me/tsd", "/home/me/tsd", true},
      {L"", "", true},  // present, and empty
      {L"with space \u00fc \U0001F600", "with space \xC3\xBC \xF0\x9F\x98\x80", true},
      {L"a\xD800" L"b", "", false},           // a lone high surrogate
      {L"\xDC00", "", false},                 // a lone low surrogate
      {L"end\xD83D", "", false},              // a pair cut short
      {L"\xDE00\xD83D", "", false},           // the halves the wrong way round
      {std::wstring(30000, L'x'), std::string(30000, 'x'), true},  // near the system's limit
  };
  for (const auto& c : cases) {
    ScopedWideEnvironment variable(L"TESSELLOR_TEST_VALUE", c.value);
    const auto read = environment_variable("TESSELLOR_TEST_VALUE");
    ASSERT_TRUE(read) << c.utf8.substr(0, 40);
    EXPECT_EQ(read->valid_unicode, c.valid) << c.utf8.substr(0, 40);
    if (c.valid) {
      EXPECT_TRUE(read->utf8 == c.utf8) << c.utf8.substr(0, 40);
    }
  }
}

TEST(WindowsEnvironment, AnAbsentVariableIsNothing) {
  ScopedWideEnvironment variable(L"TESSELLOR_TEST_VALUE", std::nullopt);
  EXPECT_FALSE(environment_variable("TESSELLOR_TEST_VALUE"));
}

}  // namespace
}  // namespace tessellor::platform
