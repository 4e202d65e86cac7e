#pragma once

#include <cstdint>

namespace vexa {

// A float or double truncated to a 32-bit integer, saturated to +-2147483520 (the largest float
// below 2^31); NaN gives 0. Casting an out-of-range or NaN value directly is undefined.
inline int32_t SaturateToInt32(double value) {
  constexpr double kLimit = 2147483520.0;
  if (!(value == value)) {
    return 0;
  }
  if (value < -kLimit) {
    return static_cast<int32_t>(-kLimit);
  }
  if (value > kLimit) {
    return static_cast<int32_t>(kLimit);
  }
  return static_cast<int32_t>(value);
}

}  // namespace vexa
