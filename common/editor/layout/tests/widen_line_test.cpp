#include "layout/src/widen_line.h"

#include <gtest/gtest.h>

namespace geometry {
namespace {

TEST(WidenLineTest, KeepsEveryFloatExactlyAndTheOrder) {
  const WideLine line = widenLine({0.1f, -3e38f}, {1e-45f, 7.5f});
  EXPECT_EQ(line.start.x, static_cast<double>(0.1f));
  EXPECT_EQ(line.start.y, static_cast<double>(-3e38f));
  EXPECT_EQ(line.end.x, static_cast<double>(1e-45f));
  EXPECT_EQ(line.end.y, 7.5);
}

}  // namespace
}  // namespace geometry
