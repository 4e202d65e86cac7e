#include "pathgeom/stroke.h"

#include <gtest/gtest.h>

#include <random>

#include "cairo_oracle.h"
#include "pathgeom/path_effect.h"

namespace pathgeom {
namespace {

using testing::cairoStrokeMask;
using testing::countCovered;
using testing::countDiff;
using testing::fillMask;

struct Shape {
  const char* name;
  Path path;
};

std::vector<Shape> strokeShapes() {
  std::vector<Shape> shapes;
  Path zigzag;
  zigzag.moveTo(10, 100).lineTo(40, 20).lineTo(60, 100).lineTo(90, 30).lineTo(115, 90);
  shapes.push_back({"zigzag", zigzag});
  Path sharp;
  sharp.moveTo(10, 60).lineTo(110, 50).lineTo(10, 40);
  shapes.push_back({"sharp", sharp});
  Path tri;
  tri.moveTo(20, 20).lineTo(100, 30).lineTo(50, 100).close();
  shapes.push_back({"triangle", tri});
  Path quad;
  quad.moveTo(10, 110).quadTo(64, -40, 118, 110);
  shapes.push_back({"quad", quad});
  Path cubic;
  cubic.moveTo(15, 100).cubicTo(20, 10, 110, 120, 110, 20);
  shapes.push_back({"s-cubic", cubic});
  Path loop;
  loop.moveTo(20, 100).cubicTo(140, 10, -10, 10, 108, 100);
  shapes.push_back({"loop-cubic", loop});
  Path oval;
  oval.addOval(Rect::MakeLTRB(20, 30, 108, 98));
  shapes.push_back({"oval", oval});
  Path rr;
  rr.addRoundRect(Rect::MakeLTRB(20, 20, 108, 108), 20, 12);
  shapes.push_back({"rrect", rr});
  Path rect;
  rect.addRect(Rect::MakeLTRB(30, 30, 98, 90));
  shapes.push_back({"rect", rect});
  Path two;
  two.moveTo(10, 20).lineTo(60, 20).moveTo(20, 80).quadTo(60, 40, 110, 90);
  shapes.push_back({"two-contours", two});
  return shapes;
}

TEST(StrokeTest, MatchesCairoAcrossCapsAndJoins) {
  const Cap caps[] = {Cap::Butt, Cap::Round, Cap::Square};
  const Join joins[] = {Join::Miter, Join::Round, Join::Bevel};
  const float widths[] = {3, 12};
  for (const auto& shape : strokeShapes()) {
    for (Cap cap : caps) {
      for (Join join : joins) {
        for (float width : widths) {
          StrokeParams p;
          p.width = width;
          p.cap = cap;
          p.join = join;
          p.miterLimit = 4;
          Path outline;
          strokePath(shape.path, p, &outline);
          testing::Mask ours = fillMask(outline);
          testing::Mask theirs = cairoStrokeMask(shape.path, width, cap, join, 4);
          int covered = countCovered(theirs);
          ASSERT_GT(covered, 50) << shape.name;
          int diff = countDiff(ours, theirs);
          // Curve flattening and arc approximations differ by a sliver of edge pixels.
          EXPECT_LE(diff, covered / 100 + 6)
              << shape.name << " cap " << int(cap) << " join " << int(join) << " width " << width;
        }
      }
    }
  }
}

TEST(StrokeTest, MiterLimitSwitchesToBevel) {
  Path sharp;
  sharp.moveTo(10, 70).lineTo(110, 60).lineTo(10, 50);
  for (float limit : {1.5f, 4.f, 30.f}) {
    StrokeParams p;
    p.width = 10;
    p.join = Join::Miter;
    p.miterLimit = limit;
    Path outline;
    strokePath(sharp, p, &outline);
    testing::Mask theirs = cairoStrokeMask(sharp, 10, Cap::Butt, Join::Miter, limit);
    EXPECT_LE(countDiff(fillMask(outline), theirs), 8) << "limit " << limit;
  }
}

TEST(StrokeTest, ZeroLengthSegmentsDrawCapsOnly) {
  Path dot;
  dot.moveTo(50, 50).lineTo(50, 50);
  StrokeParams p;
  p.width = 20;
  Path out;
  p.cap = Cap::Butt;
  strokePath(dot, p, &out);
  EXPECT_TRUE(out.isEmpty());
  p.cap = Cap::Round;
  strokePath(dot, p, &out);
  Rect b = out.computeTightBounds();
  EXPECT_NEAR(b.left, 40, 0.01);
  EXPECT_NEAR(b.right, 60, 0.01);
  EXPECT_NEAR(b.top, 40, 0.01);
  p.cap = Cap::Square;
  Path moveClose;
  moveClose.moveTo(30, 30).close();
  strokePath(moveClose, p, &out);
  EXPECT_EQ(out.getBounds(), Rect::MakeLTRB(20, 20, 40, 40));
}

TEST(StrokeTest, ZeroLengthStartOfClosedContourAddsNoJoin) {
  // A closed contour that opens with a segment of no length strokes as if that segment were not
  // there, whichever verb it is: it has no direction, so it must not take part in the joins.
  auto contour = [](int verb) {
    Path p;
    p.moveTo(20, 20);
    switch (verb) {
      case 1:
        p.lineTo(20, 20);
        break;
      case 2:
        p.quadTo(20, 20, 20, 20);
        break;
      case 3:
        p.conicTo(20, 20, 20, 20, 0.5f);
        break;
      case 4:
        p.cubicTo(20, 20, 20, 20, 20, 20);
        break;
      default:
        break;
    }
    p.lineTo(110, 40).lineTo(60, 110).close();
    return p;
  };
  for (Join join : {Join::Miter, Join::Round, Join::Bevel}) {
    for (Cap cap : {Cap::Round, Cap::Square}) {
      StrokeParams params;
      params.width = 16;
      params.cap = cap;
      params.join = join;
      Path plain;
      strokePath(contour(0), params, &plain);
      const testing::Mask expected = fillMask(plain);
      for (int verb = 1; verb <= 4; ++verb) {
        Path outline;
        strokePath(contour(verb), params, &outline);
        EXPECT_EQ(countDiff(fillMask(outline), expected, 8), 0)
            << "verb " << verb << " join " << int(join) << " cap " << int(cap);
      }
    }
  }
}

TEST(StrokeTest, ClosedRectUsesRectStrokeAndKeepsInverse) {
  Path r;
  r.addRect(Rect::MakeLTRB(10, 10, 50, 30));
  r.setFillType(FillType::InverseEvenOdd);
  StrokeParams p;
  p.width = 4;
  Path out;
  strokePath(r, p, &out);
  EXPECT_EQ(out.getBounds(), Rect::MakeLTRB(8, 8, 52, 32));
  EXPECT_EQ(out.getFillType(), FillType::InverseWinding);
  EXPECT_EQ(out.countVerbs(), 10);  // outer and inner rectangles
}

TEST(StrokeTest, OutlineContainsCentreLine) {
  Path cubic;
  cubic.moveTo(15, 100).cubicTo(20, 10, 110, 120, 110, 20);
  StrokeParams p;
  p.width = 6;
  p.cap = Cap::Round;
  Path outline;
  strokePath(cubic, p, &outline);
  for (int i = 0; i <= 50; ++i) {
    Point pts[4] = {{15, 100}, {20, 10}, {110, 120}, {110, 20}};
    Point c = evalCubicAt(pts, i / 50.f);
    EXPECT_TRUE(outline.contains(c.x, c.y)) << i;
  }
}

TEST(StrokeTest, StrokeRecStylesAndInflation) {
  StrokeRec fill(StrokeRec::InitStyle::Fill);
  EXPECT_TRUE(fill.isFillStyle());
  Path src, dst;
  src.moveTo(0, 0).lineTo(10, 0);
  EXPECT_FALSE(fill.applyToPath(&dst, src));
  StrokeRec rec(StrokeRec::InitStyle::Hairline);
  EXPECT_TRUE(rec.isHairlineStyle());
  EXPECT_FALSE(rec.applyToPath(&dst, src));
  rec.setStrokeStyle(4);
  rec.setStrokeParams(Cap::Square, Join::Miter, -1);
  EXPECT_EQ(rec.getMiter(), 4);
  EXPECT_FLOAT_EQ(rec.getInflationRadius(), 8);
  // In place: dst may be the source.
  ASSERT_TRUE(rec.applyToPath(&src, src));
  EXPECT_EQ(src.getBounds(), Rect::MakeLTRB(-2, -2, 12, 2));
  rec.setStrokeStyle(0, true);
  EXPECT_TRUE(rec.isFillStyle());
}

TEST(StrokeTest, NonFiniteAndDegenerateInputDoNotHang) {
  Path p;
  p.moveTo(0, 0).lineTo(NAN, 5).cubicTo(1e30f, -1e30f, INFINITY, 0, 3, 3).quadTo(1, 1, 1, 1);
  StrokeParams params;
  params.width = 3;
  params.join = Join::Round;
  params.cap = Cap::Round;
  Path out;
  strokePath(p, params, &out);
  Path huge;
  huge.moveTo(-1e18f, 0).cubicTo(1e18f, 1e18f, -1e18f, 1e18f, 1e18f, 0);
  strokePath(huge, params, &out);
  // A width that gives no outline leaves an empty destination, also when stroking in place.
  for (float width : {0.0f, -2.0f, NAN, INFINITY}) {
    params.width = width;
    Path line;
    line.moveTo(0, 0).lineTo(10, 0);
    strokePath(line, params, &out);
    EXPECT_TRUE(out.isEmpty()) << width;
    strokePath(line, params, &line);
    EXPECT_TRUE(line.isEmpty()) << width;
  }
}

TEST(StrokeTest, ResolutionScaleTightensTheOutline) {
  // Stroked in path units, drawn four times larger: at resolution scale 4 the outline must hold
  // up at that size, at scale 1 it may stray visibly.
  Path cubic;
  cubic.moveTo(4, 25).cubicTo(5, 2, 28, 30, 28, 5);
  auto diffAt = [&](float resScale) {
    StrokeParams p;
    p.width = 3;
    p.join = Join::Round;
    p.cap = Cap::Round;
    p.resScale = resScale;
    Path outline;
    strokePath(cubic, p, &outline);
    outline.transform(Matrix::Scale(4, 4));
    Path big = cubic;
    big.transform(Matrix::Scale(4, 4));
    return countDiff(fillMask(outline), cairoStrokeMask(big, 12, Cap::Round, Join::Round, 4), 64);
  };
  int fine = diffAt(4);
  int coarse = diffAt(0.25f);
  EXPECT_LE(fine, 6);
  EXPECT_GT(coarse, fine);
}

TEST(StrokeTest, HugeResolutionScaleKeepsCurvePiecesBounded) {
  // Past the float resolution of the outline's coordinates (the curve's plus the stroke radius) a
  // finer tolerance buys nothing: the outline stays a few hundred verbs per cubic (not tens of
  // thousands) and still covers what the outline at an ordinary scale covers. The second case is
  // a curve far smaller than its stroke, whose outline coordinates come from the radius.
  struct Case {
    float size;
    float width;
    Point shift;  // where the outline is drawn
  };
  const Case cases[] = {{128, 6, {0, 0}}, {0.125f, 40, {64, 64}}};
  for (const Case& k : cases) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> c(0, k.size);
    for (int i = 0; i < 20; ++i) {
      Path cubic;
      cubic.moveTo(c(rng), c(rng)).cubicTo(c(rng), c(rng), c(rng), c(rng), c(rng), c(rng));
      StrokeParams p;
      p.width = k.width;
      p.join = Join::Round;
      Path reference;
      p.resScale = 16;
      strokePath(cubic, p, &reference);
      reference.offset(k.shift.x, k.shift.y);
      for (float scale : {1e6f, 1e9f}) {
        p.resScale = scale;
        Path outline;
        strokePath(cubic, p, &outline);
        EXPECT_LT(outline.countVerbs(), 400) << "size " << k.size << " cubic " << i << " scale " << scale;
        outline.offset(k.shift.x, k.shift.y);
        EXPECT_LE(countDiff(fillMask(outline), fillMask(reference)), 2)
            << "size " << k.size << " cubic " << i << " scale " << scale;
      }
    }
  }
}

TEST(DashTest, RejectsBadIntervals) {
  const float ok[] = {10, 5};
  EXPECT_NE(DashPathEffect::Make(ok, 2, 0), nullptr);
  const float odd[] = {10, 5, 3};
  EXPECT_EQ(DashPathEffect::Make(odd, 3, 0), nullptr);
  const float neg[] = {10, -5};
  EXPECT_EQ(DashPathEffect::Make(neg, 2, 0), nullptr);
  const float zero[] = {0, 0};
  EXPECT_EQ(DashPathEffect::Make(zero, 2, 0), nullptr);
  const float inf[] = {INFINITY, 1};
  EXPECT_EQ(DashPathEffect::Make(inf, 2, 0), nullptr);
  const float nan[] = {NAN, 1};
  EXPECT_EQ(DashPathEffect::Make(nan, 2, 0), nullptr);
  EXPECT_EQ(DashPathEffect::Make(ok, 2, NAN), nullptr);
  EXPECT_EQ(DashPathEffect::Make(ok, 0, 0), nullptr);
}

TEST(DashTest, MatchesCairoDashesWithPhase) {
  struct Case {
    std::vector<float> intervals;
    float phase;
  } cases[] = {{{10, 5}, 0}, {{10, 5}, 7}, {{4, 6, 12, 3}, -5}, {{20, 10}, 95}};
  for (const auto& shape : strokeShapes()) {
    for (const auto& c : cases) {
      auto effect = DashPathEffect::Make(c.intervals.data(), static_cast<int>(c.intervals.size()), c.phase);
      ASSERT_NE(effect, nullptr);
      Path dashed;
      StrokeRec rec(StrokeRec::InitStyle::Hairline);
      ASSERT_TRUE(effect->filterPath(&dashed, shape.path, &rec, nullptr));
      StrokeParams p;
      p.width = 4;
      Path outline;
      strokePath(dashed, p, &outline);
      std::vector<double> dashes(c.intervals.begin(), c.intervals.end());
      testing::Mask theirs = cairoStrokeMask(shape.path, 4, Cap::Butt, Join::Miter, 4, dashes, c.phase);
      int covered = countCovered(theirs);
      // Dash ends land on differently measured lengths of curves: allow a pixel per dash end.
      EXPECT_LE(countDiff(fillMask(outline), theirs), covered / 25 + 12)
          << shape.name << " phase " << c.phase;
    }
  }
}

TEST(DashTest, ClosedContourJoinsLastDashWithFirst) {
  Path r;
  r.addRect(Rect::MakeLTRB(0, 0, 10, 10));
  const float iv[] = {15, 5};
  auto effect = DashPathEffect::Make(iv, 2, 0);
  Path out;
  ASSERT_TRUE(effect->filterPath(&out, r, nullptr, nullptr));
  // Dashes at 0-15 and 20-35; the held-back first dash is appended to the last, so two moves.
  int moves = 0;
  for (Verb v : out.verbs()) moves += v == Verb::Move;
  EXPECT_EQ(moves, 2);
  // Filled geometry is not dashed.
  StrokeRec fill(StrokeRec::InitStyle::Fill);
  EXPECT_FALSE(effect->filterPath(&out, r, &fill, nullptr));
}

TEST(CornerTest, RoundsLineCorners) {
  EXPECT_EQ(CornerPathEffect::Make(0), nullptr);
  EXPECT_EQ(CornerPathEffect::Make(INFINITY), nullptr);
  auto effect = CornerPathEffect::Make(5);
  Path r;
  r.addRect(Rect::MakeLTRB(0, 0, 40, 20));
  Path out;
  ASSERT_TRUE(effect->filterPath(&out, r, nullptr, nullptr));
  int quads = 0;
  for (Verb v : out.verbs()) quads += v == Verb::Quad;
  EXPECT_EQ(quads, 4);
  EXPECT_FALSE(out.contains(0.5f, 0.5f));
  EXPECT_TRUE(out.contains(20, 10));
  EXPECT_EQ(out.getBounds(), Rect::MakeLTRB(0, 0, 40, 20));
  Path empty, fromEmpty;
  ASSERT_TRUE(effect->filterPath(&fromEmpty, empty, nullptr, nullptr));
  EXPECT_TRUE(fromEmpty.isEmpty());
}

// Effects append to a separate destination (keeping its fill type) and replace a path filtered in
// place by a fresh winding-filled one.
TEST(PathEffectTest, AppendsToDestinationAndReplacesInPlace) {
  const float iv[] = {10, 5};
  const std::shared_ptr<PathEffect> effects[] = {DashPathEffect::Make(iv, 2, 0), CornerPathEffect::Make(3)};
  for (const auto& effect : effects) {
    Path src;
    src.addRect(Rect::MakeLTRB(0, 0, 40, 20));
    src.setFillType(FillType::EvenOdd);
    Path alone;
    ASSERT_TRUE(effect->filterPath(&alone, src, nullptr, nullptr));

    Path dst;
    dst.moveTo(100, 100).lineTo(110, 100);
    dst.setFillType(FillType::InverseEvenOdd);
    ASSERT_TRUE(effect->filterPath(&dst, src, nullptr, nullptr));
    EXPECT_EQ(dst.countVerbs(), 2 + alone.countVerbs());
    EXPECT_EQ(dst.getFillType(), FillType::InverseEvenOdd);

    Path inPlace = src;
    ASSERT_TRUE(effect->filterPath(&inPlace, inPlace, nullptr, nullptr));
    EXPECT_EQ(inPlace.verbs(), alone.verbs());
    EXPECT_EQ(inPlace.getFillType(), FillType::Winding);
  }
}

}  // namespace
}  // namespace pathgeom
