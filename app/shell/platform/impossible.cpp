#include "platform/impossible.hpp"

#include <string>

#include "platform/standard_error.hpp"

namespace tessellor {

void report_impossible(const char* message) {
  // Nothing more can be done when even this write fails.
  (void)platform::write_standard_error(std::string(message) + "\n");
}

}  // namespace tessellor
