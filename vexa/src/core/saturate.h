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

// True when value is finite and converts to a 32-bit integer without overflow.
inline bool FitsInt32(double value) {
  return value >= -2147483648.0 && value < 2147483648.0;
}

}  // namespace vexa
