#pragma once
// Everything the shell tells the framework before the window opens. Every
// value is fixed when the shell is built.

#include "framework/config.hpp"

namespace tessellor {

inline constexpr const char* product_name = "Tessellor";
inline constexpr const char* product_version = "2.0.0-alpha.1";

framework::Config application_config();

}  // namespace tessellor
