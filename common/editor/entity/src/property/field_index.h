#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace entity {

// The name of a node field number (1 to 397, 419 and 426 are named). Any other number is logged
// as a warning and answered in decimal. Safe from any thread.
std::string FieldIndex(int32_t field);

}  // namespace entity
