#pragma once
#include <string_view>

namespace tessellor::wsl {

// Copies standard input to $HOME/.local/bin/tsd through a temporary file in
// the same folder. The rename installs whatever cat received: a writer that
// stops early leaves a short copy, which the next check replaces because its
// size differs. A failure before the rename leaves the old copy in place.
inline constexpr std::string_view INSTALL_SCRIPT =
    "set -e\n"
    "mkdir -p \"$HOME/.local/bin\"\n"
    "cat > \"$HOME/.local/bin/.tsd.new\"\n"
    "chmod +x \"$HOME/.local/bin/.tsd.new\"\n"
    "mv \"$HOME/.local/bin/.tsd.new\" \"$HOME/.local/bin/tsd\"";

static_assert(INSTALL_SCRIPT.size() == 159);

inline constexpr std::string_view CHECK_SCRIPT = "cksum < \"$HOME/.local/bin/tsd\"";

static_assert(CHECK_SCRIPT.size() == 30);

}  // namespace tessellor::wsl
