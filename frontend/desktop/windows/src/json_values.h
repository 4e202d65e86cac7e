#pragma once
// Numbers from page JSON as integers: fractions truncated toward zero, values beyond the range
// clamped to it, NaN as 0. Booleans are not numbers here.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace tovra {

inline std::optional<int64_t> jsonInteger(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    uint64_t v = value.get<uint64_t>();
    return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (!value.is_number_float()) return std::nullopt;
  double d = std::trunc(value.get<double>());
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// A number, or a boolean as 0 or 1, clamped to `Int`.
template <class Int>
std::optional<Int> jsonIndex(const nlohmann::json& value) {
  if (value.is_boolean()) return static_cast<Int>(value.get<bool>() ? 1 : 0);
  std::optional<int64_t> v = jsonInteger(value);
  if (!v) return std::nullopt;
  return static_cast<Int>(
      std::clamp<int64_t>(*v, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

}  // namespace tovra
