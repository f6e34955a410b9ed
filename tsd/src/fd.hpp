#pragma once

#include <string_view>
#include <utility>

namespace tsd {

// Owns one file descriptor and closes it once.
struct UniqueFd {
  int fd = -1;

  UniqueFd() = default;
  explicit UniqueFd(int owned) : fd(owned) {}
  UniqueFd(UniqueFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  bool valid() const { return fd >= 0; }
  void reset();
};

// Writes all of `bytes`, riding out interrupted and partial writes and a
// non-blocking descriptor. False when the descriptor fails (the peer is gone).
bool write_all(int fd, std::string_view bytes);

}  // namespace tsd
