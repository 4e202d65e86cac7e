#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pathgeom/contour_measure.h"
#include "pathgeom/path_effect.h"
#include "pathgeom/path_ops.h"
#include "pathgeom/stroke.h"
#include "pathgeom/triangulator.h"

namespace pathgeom {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<Path> badPaths() {
  std::vector<Path> paths;
  Path nan;
  nan.moveTo(0, 0).lineTo(kNaN, 5).quadTo(1, kNaN, 3, 3).close();
  paths.push_back(nan);
  Path inf;
  inf.moveTo(-kInf, 0).cubicTo(kInf, kInf, 0, 1, 2, 2).conicTo(1, 1, kInf, 0, 0.5f);
  paths.push_back(inf);
  Path huge;
  huge.moveTo(-3e38f, -3e38f).lineTo(3e38f, -3e38f).lineTo(3e38f, 3e38f).close();
  paths.push_back(huge);
  Path degenerate;
  degenerate.moveTo(1, 1).lineTo(1, 1).quadTo(1, 1, 1, 1).cubicTo(1, 1, 1, 1, 1, 1).close().close();
  degenerate.moveTo(5, 5).moveTo(6, 6);
  paths.push_back(degenerate);
  Path emptyContours;
  emptyContours.moveTo(0, 0).close().moveTo(3, 3).close();
  paths.push_back(emptyContours);
  Path tiny;
  tiny.moveTo(0, 0).lineTo(1e-30f, 0).lineTo(1e-30f, 1e-30f).close();
  paths.push_back(tiny);
  return paths;
}

TEST(RobustnessTest, BadInputNeverCrashesAndFailsWhereItMust) {
  Path good;
  good.addCircle(10, 10, 5);
  for (const Path& p : badPaths()) {
    // Queries.
    p.getBounds();
    p.computeTightBounds();
    p.isRect(nullptr);
    p.isConvex();
    p.getFirstDirection();
    p.contains(1, 1);
    p.conservativelyContainsRect(Rect::MakeLTRB(0, 0, 1, 1));
    Path t;
    p.transform(Matrix::MakeAll(1, 0, 0, 0, 1, 0, 0.001f, 0, 1), &t);
    Path rev;
    rev.reverseAddPath(p);
    // Stroking, effects, measuring.
    for (Join join : {Join::Miter, Join::Round, Join::Bevel}) {
      StrokeParams params;
      params.width = 4;
      params.join = join;
      params.cap = Cap::Round;
      Path out;
      strokePath(p, params, &out);
    }
    const float iv[] = {1, 1};
    Path dashed;
    DashPathEffect::Make(iv, 2, 0)->filterPath(&dashed, p, nullptr, nullptr);
    Path rounded;
    CornerPathEffect::Make(2)->filterPath(&rounded, p, nullptr, nullptr);
    ContourMeasureIter iter(p, true);
    while (auto m = iter.next()) {
      Point pos;
      m->getPosTan(m->length() / 2, &pos, nullptr);
    }
    // Boolean operations either succeed with finite output or report failure.
    Path r;
    for (PathOp op : {PathOp::Union, PathOp::Intersect, PathOp::XOR}) {
      if (Op(p, good, op, &r)) {
        EXPECT_TRUE(r.isFinite());
      }
    }
    std::vector<float> tris;
    triangulatePath(p, Rect::MakeWH(100, 100), 0.25f, &tris);
    for (float v : tris) EXPECT_TRUE(std::isfinite(v));
  }
  Path r;
  EXPECT_FALSE(Op(badPaths()[0], good, PathOp::Union, &r));
  EXPECT_FALSE(Op(good, badPaths()[1], PathOp::Difference, &r));
  EXPECT_FALSE(Simplify(badPaths()[2], &r));  // beyond the representable grid
  // Non-finite paths measure as empty.
  ContourMeasureIter nanIter(badPaths()[0], false);
  EXPECT_EQ(nanIter.next(), nullptr);
}

}  // namespace
}  // namespace pathgeom
