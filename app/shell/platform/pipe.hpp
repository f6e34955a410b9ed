#pragma once
// The shell's ends of anonymous pipes to its children. Reads and writes
// block; an interrupted call is repeated, any other failure is a value.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/handle.hpp"
#include "platform/result.hpp"

namespace tessellor::platform {

class PipeReader {
 public:
  explicit PipeReader(OwnedHandle handle) : handle_(std::move(handle)) {}
  // The number of bytes read; 0 at the end of the stream.
  Result<std::size_t> read(std::span<char> buffer);
  // Everything up to the end of the stream.
  Result<std::string> read_to_end();
  NativeHandle native() const { return handle_.get(); }

 private:
  OwnedHandle handle_;
};

class PipeWriter {
 public:
  explicit PipeWriter(OwnedHandle handle) : handle_(std::move(handle)) {}
  // One write; the number of bytes that the pipe took.
  Result<std::size_t> write(std::span<const char> bytes);
  // Writes until every byte is taken; a write that takes nothing fails with
  // "failed to write whole buffer".
  Result<void> write_all(std::string_view bytes);
  NativeHandle native() const { return handle_.get(); }

 private:
  OwnedHandle handle_;
};

}  // namespace tessellor::platform
