#pragma once

namespace tsd {

inline constexpr const char* version = "2.0.0-alpha.1";

}  // namespace tsd
