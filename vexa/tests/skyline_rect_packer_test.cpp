#include "vexa/src/gpu/skyline_rect_packer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vexa {
namespace {

struct Placed {
  int x, y, w, h;
};

bool Overlap(const Placed& a, const Placed& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Random requests until the area is full: every placement lies inside the area, no two overlap,
// the skyline keeps covering the width with touching segments, and the used area adds up.
TEST(SkylineRectPackerTest, PlacementsNeverOverlap) {
  std::mt19937 random(23);
  for (int round = 0; round < 40; ++round) {
    const int width = 16 + static_cast<int>(random() % 200);
    const int height = 16 + static_cast<int>(random() % 200);
    const int maxSide = 2 + static_cast<int>(random() % 40);
    SkylineRectPacker packer(width, height);
    std::vector<Placed> placed;
    int area = 0;
    for (int request = 0; request < 400; ++request) {
      const int w = 1 + static_cast<int>(random() % maxSide);
      const int h = 1 + static_cast<int>(random() % maxSide);
      Point at = {-1, -1};
      if (!packer.addRect(w, h, &at)) continue;
      const Placed p = {static_cast<int>(at.x), static_cast<int>(at.y), w, h};
      ASSERT_GE(p.x, 0);
      ASSERT_GE(p.y, 0);
      ASSERT_LE(p.x + w, width);
      ASSERT_LE(p.y + h, height);
      for (const auto& other : placed) ASSERT_FALSE(Overlap(p, other)) << "round " << round;
      placed.push_back(p);
      area += w * h;
      int x = 0;
      for (const auto& segment : packer.skyline()) {
        ASSERT_EQ(segment.x, x);
        ASSERT_GT(segment.width, 0);
        x += segment.width;
      }
      ASSERT_EQ(x, width);
    }
    EXPECT_EQ(packer.usedArea(), area);
    EXPECT_FALSE(placed.empty());
  }
}

}  // namespace
}  // namespace vexa
