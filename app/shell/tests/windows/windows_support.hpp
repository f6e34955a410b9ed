#pragma once
// Small helpers for the tests that only a Windows build runs.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/pipe.hpp"
#include "platform/result.hpp"
#include "platform/win32/wide_text.hpp"

namespace tessellor::testing_support {

// Sets (or, with nullopt, removes) a variable of the process's own UTF-16
// environment, which can hold what no UTF-8 text can; restored afterwards.
class ScopedWideEnvironment {
 public:
  ScopedWideEnvironment(std::wstring name, std::optional<std::wstring> value) : name_(std::move(name)) {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    if (length > 0 && length < 32768) previous_ = std::wstring(buffer, length);
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }
  ~ScopedWideEnvironment() { SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr); }
  ScopedWideEnvironment(const ScopedWideEnvironment&) = delete;
  ScopedWideEnvironment& operator=(const ScopedWideEnvironment&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

// Polls until the condition holds; false when it still does not after the
// time limit.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A write to a pipe whose reader has gone: Windows says "broken pipe" (109)
// or "the pipe is being closed" (232), each in its own words; Wine's words
// differ from Windows', so only the code counts.
inline bool names_a_closed_pipe(const std::string& text) {
  return text.ends_with(" (os error 232)") || text.ends_with(" (os error 109)");
}

inline std::string utf8(const std::u16string& text) {
  return platform::to_utf8(std::wstring(text.begin(), text.end()));
}

}  // namespace tessellor::testing_support
