#include <gtest/gtest.h>

#include "cairo_oracle.h"

namespace pathgeom {
namespace {

std::vector<Path> fillShapes() {
  std::vector<Path> shapes;
  Path star;
  star.moveTo(64, 4).lineTo(100, 120).lineTo(6, 46).lineTo(122, 46).lineTo(28, 120).close();
  shapes.push_back(star);
  Path rings;
  rings.addCircle(64, 64, 50);
  rings.addCircle(64, 64, 30, Direction::CCW);
  rings.addCircle(64, 64, 12);
  shapes.push_back(rings);
  Path curves;
  curves.moveTo(10, 110)
      .cubicTo(10, -40, 120, 160, 118, 10)
      .quadTo(60, 30, 20, 20)
      .conicTo(120, 120, 10, 110, 3);
  curves.close();
  shapes.push_back(curves);
  Path loops;
  loops.moveTo(20, 100).cubicTo(140, 10, -10, 10, 108, 100).close();
  loops.addRoundRect(Rect::MakeLTRB(30, 30, 100, 80), 20, 10);
  shapes.push_back(loops);
  return shapes;
}

TEST(FillOracleTest, ContainsMatchesCairoCoverage) {
  for (FillType ft :
       {FillType::Winding, FillType::EvenOdd, FillType::InverseWinding, FillType::InverseEvenOdd}) {
    int shapeIndex = 0;
    for (Path p : fillShapes()) {
      p.setFillType(ft);
      testing::Mask mask = testing::fillMask(p);
      int checked = 0, mismatched = 0;
      for (int y = 0; y < testing::kCanvas; ++y) {
        for (int x = 0; x < testing::kCanvas; ++x) {
          uint8_t cov = mask[y * testing::kCanvas + x];
          // Only pixels cairo covers decisively; edge pixels are ambiguous.
          if (cov > 20 && cov < 235) continue;
          ++checked;
          if (p.contains(x + 0.5f, y + 0.5f) != (cov >= 128)) ++mismatched;
        }
      }
      EXPECT_GT(checked, 10000);
      EXPECT_EQ(mismatched, 0) << "shape " << shapeIndex << " fill " << int(ft);
      ++shapeIndex;
    }
  }
}

}  // namespace
}  // namespace pathgeom
