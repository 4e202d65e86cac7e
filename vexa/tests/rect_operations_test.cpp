#include <gtest/gtest.h>

#include <cmath>

#include "vexa/src/core/rect.h"

namespace vexa {
namespace {

TEST(RectOperationsTest, Intersect) {
  struct Case {
    Rect a, b;
    bool result;
    Rect expected;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 10, 10}},  // touching edges
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{0, 0, 0, 0}, {-5, -5, 5, 5}, false, {0, 0, 0, 0}},    // empty receiver
      {{0, 0, 10, 10}, {3, 3, 3, 8}, false, {0, 0, 10, 10}},  // empty argument
      {{0, 0, 10, 10}, {NAN, 0, 5, 5}, true, {0, 0, 5, 5}},   // NaN keeps this rectangle's edge
  };
  for (const Case& c : cases) {
    Rect r = c.a;
    EXPECT_EQ(r.intersect(c.b), c.result);
    EXPECT_EQ(r, c.expected);
  }
}

TEST(RectOperationsTest, JoinAndScale) {
  Rect r = Rect::MakeLTRB(0, 0, 10, 10);
  r.join(Rect::MakeLTRB(5, 5, 5, 20));
  EXPECT_EQ(r, Rect::MakeLTRB(0, 0, 10, 10));
  r.join(Rect::MakeLTRB(-5, 2, 3, 20));
  EXPECT_EQ(r, Rect::MakeLTRB(-5, 0, 10, 20));
  Rect empty;
  empty.join(Rect::MakeLTRB(2, 3, 4, 5));
  EXPECT_EQ(empty, Rect::MakeLTRB(2, 3, 4, 5));
  Rect s = Rect::MakeLTRB(1, 2, 3, 4);
  s.scale(2, -1);
  EXPECT_EQ(s, Rect::MakeLTRB(2, -2, 6, -4));
  EXPECT_TRUE(s.isEmpty());
}

// A NaN edge makes neither side empty; an unordered pair of edges takes the argument's edge.
TEST(RectOperationsTest, JoinWithNaNEdges) {
  Rect r = Rect::MakeLTRB(0, 0, 10, 10);
  r.join(Rect::MakeLTRB(NAN, 2, 5, 20));
  EXPECT_TRUE(std::isnan(r.left));
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 20);
  // The receiver's NaN edge is replaced by the argument's.
  r.join(Rect::MakeLTRB(-3, 1, 4, 4));
  EXPECT_EQ(r, Rect::MakeLTRB(-3, 0, 10, 20));
  Rect bottomless = Rect::MakeLTRB(0, 0, 10, NAN);
  bottomless.join(Rect::MakeLTRB(1, 1, 2, 7));
  EXPECT_EQ(bottomless, Rect::MakeLTRB(0, 0, 10, 7));
}

}  // namespace
}  // namespace vexa
