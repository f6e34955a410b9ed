#pragma once
// The web UI's build output, compiled into the executable.

#include "framework/assets.hpp"

namespace tessellor {

framework::AssetTable ui_assets();

}  // namespace tessellor
