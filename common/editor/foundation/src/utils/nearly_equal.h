#pragma once

#include <cstdint>

// Tolerance comparisons; the tolerance is the caller's, a double narrowed to float for the float
// forms. Both bounds are tested with <=, so a NaN difference fails every comparison.
namespace foundation {

struct FloatPoint {
  float x;
  float y;
};

// Eight floats and a tag.
struct FloatRecord {
  float values[8];
  uint32_t tag;
};

bool nearly_equal(const float& a, const float& b, double tolerance);
bool nearly_equal_double(const double& a, const double& b, double tolerance);
// x first; y is not looked at when x fails.
bool nearly_equal_point(const FloatPoint& a, const FloatPoint& b, double tolerance);
// Equal tags and every value pair within the tolerance, in order.
bool nearly_equal_record(const FloatRecord& a, const FloatRecord& b, double tolerance);

}  // namespace foundation
