// Tolerance comparisons: both bounds inclusive, NaN never equal, points and records in order.
#include "foundation/src/utils/nearly_equal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kEps = 1.0 / (1 << 23);
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(NearlyEqualTest, Floats) {
  struct Row {
    float a, b;
    double t;
    bool equal;
  };
  const Row rows[] = {
      {1.0f, 1.0f + float(kEps), kEps, true},
      {1.0f, 1.0f + float(kEps), 0, false},
      {1.0f, 1.0f, 0, true},
      {2.0f, 2.01f, 0.01, true},
      {2.0f, 2.02f, 0.01, false},
      {kNaN, 1.0f, 1e30, false},
      {1.0f, kNaN, 1e30, false},
      {-1.0f, 1.0f, 2.0, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(foundation::nearly_equal(r.a, r.b, r.t), r.equal) << r.a << " " << r.b << " " << r.t;
  }
  EXPECT_TRUE(foundation::nearly_equal_double(1.0, 1.0 + 1e-12, 1e-12 * 1.5));
  EXPECT_FALSE(foundation::nearly_equal_double(1.0, 1.0 + 1e-9, 1e-12));
  EXPECT_FALSE(foundation::nearly_equal_double(std::nan(""), 0.0, 1.0));
}

TEST(NearlyEqualTest, PointsAndRecords) {
  EXPECT_FALSE(foundation::nearly_equal_point({0, kNaN}, {0, 0}, 1));
  EXPECT_FALSE(foundation::nearly_equal_point({kNaN, 0}, {0, 0}, 1));
  EXPECT_TRUE(foundation::nearly_equal_point({0.5f, 1}, {0, 1.5f}, 0.5));
  foundation::FloatRecord a{{1, 2, 3, 4, 5, 6, 7, 8}, 1};
  foundation::FloatRecord b = a;
  EXPECT_TRUE(foundation::nearly_equal_record(a, b, 0));
  b.tag = 2;
  EXPECT_FALSE(foundation::nearly_equal_record(a, b, 1));
  b = a;
  b.values[7] = 8.5f;
  EXPECT_FALSE(foundation::nearly_equal_record(a, b, 0.25));
  EXPECT_TRUE(foundation::nearly_equal_record(a, b, 0.5));
}

}  // namespace
