#pragma once
// The page's files, compiled into the executable Brotli-compressed and
// decompressed when the window asks for one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tessellor::framework {

struct EmbeddedFile {
  std::string_view path;  // from the build output's root, with a leading "/"
  std::string_view mime_type;
  std::span<const std::uint8_t> brotli;
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const EmbeddedFile> files) : files_(files) {}

  const EmbeddedFile* find(std::string_view path) const {
    for (const auto& file : files_)
      if (file.path == path) return &file;
    return nullptr;
  }
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
};

Result<std::string> decompress(const EmbeddedFile& file);

}  // namespace tessellor::framework
