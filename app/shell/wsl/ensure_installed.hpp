#pragma once

#include "platform/result.hpp"

namespace tessellor::wsl {

// Makes sure $HOME/.local/bin/tsd inside WSL is the tsd that the shell
// carries, installing it when the check cannot show that it is.
Result<void> ensure_installed();

}  // namespace tessellor::wsl
