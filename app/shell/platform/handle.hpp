#pragma once
// One owner for each operating-system handle: a descriptor on POSIX, a
// HANDLE on Windows. Closing is the destructor's job and nobody else's.

#include <cstdint>
#include <utility>

namespace tessellor::platform {

#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

NativeHandle invalid_handle();
void close_native(NativeHandle handle);

class OwnedHandle {
 public:
  OwnedHandle() : handle_(invalid_handle()) {}
  explicit OwnedHandle(NativeHandle handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, invalid_handle())) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, invalid_handle());
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }

  bool valid() const { return handle_ != invalid_handle(); }
  NativeHandle get() const { return handle_; }
  NativeHandle release() { return std::exchange(handle_, invalid_handle()); }
  void reset() {
    if (valid()) close_native(std::exchange(handle_, invalid_handle()));
  }

 private:
  NativeHandle handle_;
};

}  // namespace tessellor::platform
