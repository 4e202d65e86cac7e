#include "vexa/src/core/vertex_stroker.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vexa/tests/cairo_path.h"

namespace vexa {
namespace {

// Strokes `path` the way the appearance code drives the stroker: segment i starts at vertex i and
// takes styles[i] (the last style repeats); conics become two quadratics.
Path StrokeWithStyles(const Path& path, float width, const std::vector<VertexStrokeStyle>& styles,
                      float resScale = 1) {
  VertexStroker stroker(width / 2, resScale);
  size_t vertex = 0;
  auto style = [&](size_t i) { return styles[std::min(i, styles.size() - 1)]; };
  bool lastIsLine = false;
  for (PathIterator it(path); !it.done(); it.next()) {
    const Point* p = it.points();
    switch (it.verb()) {
      case PathVerb::Move:
        stroker.moveTo(p[0], style(vertex));
        break;
      case PathVerb::Line:
        stroker.lineTo(p[1], style(vertex++));
        lastIsLine = true;
        break;
      case PathVerb::Quad:
        stroker.quadTo(p[1], p[2], style(vertex++));
        lastIsLine = false;
        break;
      case PathVerb::Conic: {
        auto quads = Path::ConvertConicToQuads(p[0], p[1], p[2], it.conicWeight(), 1);
        stroker.quadTo(quads[1], quads[2], style(vertex));
        stroker.quadTo(quads[3], quads[4], style(vertex++));
        lastIsLine = false;
        break;
      }
      case PathVerb::Cubic:
        stroker.cubicTo(p[1], p[2], p[3], style(vertex++));
        lastIsLine = false;
        break;
      case PathVerb::Close:
        stroker.close(lastIsLine, style(vertex));
        break;
      case PathVerb::Done:
        break;
    }
  }
  Path result;
  stroker.done(&result, lastIsLine, style(vertex));
  return result;
}

std::vector<uint8_t> Coverage(const Path& path, const Path* strokeSource, const VertexStrokeStyle& style,
                              float width) {
  constexpr int kSize = 200;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  if (strokeSource != nullptr) {
    AppendCairoPath(cr, *strokeSource);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, style.cap == 1   ? CAIRO_LINE_CAP_ROUND
                           : style.cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                            : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, style.join == 1   ? CAIRO_LINE_JOIN_ROUND
                            : style.join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                              : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, style.miterLimit);
    cairo_stroke(cr);
  } else {
    AppendCairoPath(cr, path);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  cairo_surface_flush(surface);
  std::vector<uint8_t> pixels(kSize * kSize);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kSize; ++y) {
    std::copy(data + y * stride, data + y * stride + kSize, pixels.begin() + y * kSize);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return pixels;
}

TEST(VertexStrokerTest, UniformStylesMatchCairo) {
  Path polyline;
  polyline.moveTo(20, 30);
  polyline.lineTo(150, 40);
  polyline.lineTo(60, 120);
  polyline.lineTo(170, 170);
  Path curves;
  curves.moveTo(20, 100);
  curves.cubicTo(60, 10, 140, 190, 180, 100);
  curves.quadTo(150, 20, 100, 60);
  Path closed;
  closed.addRect(Rect::MakeLTRB(40, 40, 160, 150));
  const VertexStrokeStyle styles[] = {{4, 0, 0}, {4, 1, 1}, {4, 2, 2}, {10, 0, 0}};
  for (const Path* source : {&polyline, &curves, &closed}) {
    for (const auto& style : styles) {
      Path outline = StrokeWithStyles(*source, 12, {style});
      auto ours = Coverage(outline, nullptr, style, 12);
      auto theirs = Coverage(*source, source, style, 12);
      int covered = 0;
      int different = 0;
      for (size_t i = 0; i < ours.size(); ++i) {
        covered += theirs[i] > 0;
        different += std::abs(int(ours[i]) - int(theirs[i])) > 96;
      }
      EXPECT_GT(covered, 1000);
      EXPECT_LT(different, covered / 100 + 4) << "cap " << style.cap << " join " << style.join;
    }
  }
}

TEST(VertexStrokerTest, ZeroLengthLineDrawsOnlyWithRoundOrSquareCaps) {
  Path dot;
  dot.moveTo(50, 50);
  dot.lineTo(50, 50);
  Path round = StrokeWithStyles(dot, 10, {{4, 1, 0}});
  ASSERT_FALSE(round.isEmpty());
  EXPECT_NEAR(round.computeTightBounds().width(), 10, 0.01);
  EXPECT_TRUE(round.contains(50, 50));
  EXPECT_TRUE(round.contains(53, 53));
  EXPECT_FALSE(round.contains(54.5f, 54.5f));  // a disc, not a square
  Path square = StrokeWithStyles(dot, 10, {{4, 2, 0}});
  EXPECT_TRUE(square.contains(54.5f, 54.5f));
  EXPECT_TRUE(StrokeWithStyles(dot, 10, {{4, 0, 0}}).isEmpty());
}

TEST(VertexStrokerTest, CapsFollowTheirVertices) {
  Path line;
  line.moveTo(20, 50);
  line.lineTo(100, 50);
  line.lineTo(180, 50);
  // Square cap at the start, round cap at the end.
  Path outline = StrokeWithStyles(line, 20, {{4, 2, 0}, {4, 0, 0}, {4, 1, 0}});
  EXPECT_TRUE(outline.contains(11, 41));    // square corner before the start
  EXPECT_TRUE(outline.contains(189, 50));   // round end reaches 10 past the end
  EXPECT_FALSE(outline.contains(188, 41));  // but not its corner
}

TEST(VertexStrokerTest, JoinsFollowTheirVertices) {
  // A closed triangle: the first vertex bevels, the others mitre.
  Path triangle;
  triangle.moveTo(100, 20);
  triangle.lineTo(170, 160);
  triangle.lineTo(30, 160);
  triangle.close();
  Path outline = StrokeWithStyles(triangle, 10, {{10, 0, 2}, {10, 0, 0}, {10, 0, 0}});
  // The mitre of the first corner would reach about 11 units above it; the bevel stops near 2.5.
  EXPECT_FALSE(outline.contains(100, 14));
  EXPECT_TRUE(outline.contains(100, 19));
  // The other corners are mitred: 7 units out along their bisectors, beyond the round reach of
  // the stroke and within the mitre's 9.5.
  EXPECT_TRUE(outline.contains(175.9f, 163.7f));
  EXPECT_TRUE(outline.contains(24.1f, 163.7f));
}

TEST(VertexStrokerTest, CurvesDegenerateToLinesAndCuspsGetCircles) {
  // Control point on the line beyond the end: out and back, with a round turn.
  Path turn;
  turn.moveTo(20, 50);
  turn.quadTo(180, 50, 100, 50);
  Path outline = StrokeWithStyles(turn, 10, {{4, 0, 0}});
  // The curve turns at its maximum curvature, t = 2/3, x = 126.67; the stroke ends 5 beyond it.
  EXPECT_TRUE(outline.contains(104, 50));
  EXPECT_NEAR(outline.computeTightBounds().right, 380 / 3.0f + 5, 0.05);

  // A cubic with a cusp at its middle gets a circle of the stroke radius there.
  Path cusp;
  cusp.moveTo(20, 100);
  cusp.cubicTo(180, 20, 20, 20, 180, 100);
  Path cuspOutline = StrokeWithStyles(cusp, 10, {{4, 0, 0}});
  Path plain;
  plain.moveTo(20, 100);
  plain.cubicTo(60, 20, 140, 20, 180, 100);
  EXPECT_GT(cuspOutline.countVerbs(), StrokeWithStyles(plain, 10, {{4, 0, 0}}).countVerbs());
  EXPECT_TRUE(cuspOutline.contains(100, 40 + 4));
}

TEST(VertexStrokerTest, ResolutionScaleTightensCurves) {
  Path arc;
  arc.moveTo(20, 100);
  arc.cubicTo(20, 20, 180, 20, 180, 100);
  Path coarse = StrokeWithStyles(arc, 10, {{4, 0, 0}}, 1);
  Path fine = StrokeWithStyles(arc, 10, {{4, 0, 0}}, 4);
  EXPECT_GE(fine.countVerbs(), coarse.countVerbs());
}

TEST(VertexStrokerTest, HugeResolutionScaleKeepsCurvePiecesBounded) {
  // Past the float resolution of the outline's coordinates (the curve's plus the stroke radius) a
  // finer tolerance buys nothing: a cubic's outline stays under a thousand verbs (not hundreds of
  // thousands) and covers what it covers at an ordinary scale. The second case is a curve far smaller than
  // its stroke, whose outline coordinates come from the radius.
  struct Case {
    float size;
    float width;
    float shift;  // where the outline is drawn
  };
  const Case cases[] = {{180, 6, 0}, {0.125f, 40, 100}};
  const VertexStrokeStyle round{4, 0, 1};
  int pixelsDiffering = 0;
  for (const Case& c : cases) {
    uint32_t seed = 5;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / (1 << 24) * c.size;
    };
    for (int i = 0; i < 12; ++i) {
      Path cubic;
      cubic.moveTo(next(), next());
      cubic.cubicTo(next(), next(), next(), next(), next(), next());
      Path reference = StrokeWithStyles(cubic, c.width, {round}, 16);
      reference.transform(Matrix::MakeTrans(c.shift, c.shift));
      const auto expected = Coverage(reference, nullptr, round, c.width);
      for (float scale : {1e6f, 1e9f}) {
        Path outline = StrokeWithStyles(cubic, c.width, {round}, scale);
        EXPECT_LT(outline.countVerbs(), 1000) << "size " << c.size << " cubic " << i << " scale " << scale;
        outline.transform(Matrix::MakeTrans(c.shift, c.shift));
        const auto covered = Coverage(outline, nullptr, round, c.width);
        for (size_t p = 0; p < covered.size(); ++p)
          pixelsDiffering += std::abs(covered[p] - expected[p]) > 128;
      }
    }
  }
  EXPECT_LE(pixelsDiffering, 8);
}

}  // namespace
}  // namespace vexa
