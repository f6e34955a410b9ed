#pragma once
#include <cstdint>
#include <span>

#include "platform/result.hpp"

namespace tessellor::wsl {

// Makes sure $HOME/.local/bin/tsd inside WSL is the tsd that the shell
// carries, installing it when the check cannot show that it is.
Result<void> ensure_installed();

// The same for any bytes; ensure_installed passes the embedded tsd.
Result<void> ensure_installed(std::span<const std::uint8_t> bytes);

}  // namespace tessellor::wsl
