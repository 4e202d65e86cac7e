#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/quad_curve_ops.h"
#include "vexa/src/core/quad_path_iterator.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/hairline_generator.h"
#include "vexa/src/gpu/path_rasterizer.h"
#include "vexa/src/gpu/path_triangulation.h"
#include "vexa/src/gpu/shape_rasterizer.h"
#include "vexa/src/gpu/stencil_cover_path_generator.h"
#include "vexa/tests/cairo_path.h"
#include "vexa/tests/test_paths.h"

namespace vexa {
namespace {

struct NamedPath {
  const char* name;
  Path path;
};

// Lines, quadratics, conics and cubics; contours in both directions; an open contour.
std::vector<NamedPath> TestPaths() {
  std::vector<NamedPath> paths;
  paths.push_back({"star", StarPath(100, 100, 90)});
  Path curves;
  curves.moveTo(20, 30);
  curves.quadTo(120, -20, 180, 60);
  curves.cubicTo(220, 120, 100, 200, 60, 170);
  curves.conicTo(0, 140, 20, 30, 0.6f);
  curves.close();
  paths.push_back({"curves", curves});
  Path donut;
  donut.addOval(Rect::MakeLTRB(10, 10, 190, 170));
  donut.addOval(Rect::MakeLTRB(60, 50, 140, 120), true);
  donut.addRoundRect(Rect::MakeLTRB(80, 20, 180, 100), 20, 30);
  paths.push_back({"ovals", donut});
  Path open;
  open.moveTo(10, 10);
  open.lineTo(180, 40);
  open.cubicTo(120, 90, 160, 150, 30, 190);
  paths.push_back({"open contour", open});
  return paths;
}

// Sample points of a grid, offset so that they rarely fall on edges, with the path's answer;
// points whose neighbours 0.6 away disagree lie near an edge and are skipped.
void ForEachClearPoint(const Path& path, const std::function<void(float, float, bool)>& check) {
  const Rect bounds = path.getBounds();
  for (float y = bounds.top - 5.63f; y < bounds.bottom + 5; y += 3.17f) {
    for (float x = bounds.left - 5.71f; x < bounds.right + 5; x += 2.93f) {
      const bool inside = path.contains(x, y);
      if (path.contains(x + 0.6f, y) != inside || path.contains(x - 0.6f, y) != inside ||
          path.contains(x, y + 0.6f) != inside || path.contains(x, y - 0.6f) != inside) {
        continue;
      }
      check(x, y, inside);
    }
  }
}

float Cross(float ax, float ay, float bx, float by) {
  return ax * by - ay * bx;
}

// Barycentric weights of (x, y) in the triangle; false outside it.
bool Barycentric(const float* a, const float* b, const float* c, float x, float y, float weights[3]) {
  const float area = Cross(b[0] - a[0], b[1] - a[1], c[0] - a[0], c[1] - a[1]);
  if (area == 0) return false;
  weights[0] = Cross(b[0] - x, b[1] - y, c[0] - x, c[1] - y) / area;
  weights[1] = Cross(c[0] - x, c[1] - y, a[0] - x, a[1] - y) / area;
  weights[2] = 1 - weights[0] - weights[1];
  return weights[0] >= 0 && weights[1] >= 0 && weights[2] >= 0;
}

TEST(PathTriangulationTest, TrianglesCoverWhatThePathContains) {
  for (const auto& [name, original] : TestPaths()) {
    for (auto fillType : {PathFillType::Winding, PathFillType::EvenOdd, PathFillType::InverseWinding}) {
      Path path = original;
      path.setFillType(fillType);
      Rect clip = original.getBounds();
      clip.outset(10, 10);
      for (bool antiAlias : {false, true}) {
        std::vector<float> vertices;
        const int count = antiAlias ? PathTriangulation::ToAATriangles(path, clip, &vertices)
                                    : PathTriangulation::ToTriangles(path, clip, &vertices);
        const int stride = antiAlias ? 3 : 2;
        ASSERT_EQ(vertices.size(), static_cast<size_t>(count * stride)) << name;
        ASSERT_EQ(count % 3, 0) << name;
        int checked = 0;
        ForEachClearPoint(path, [&](float x, float y, bool inside) {
          if (!clip.contains(x, y)) return;
          float coverage = 0;
          for (int t = 0; t < count; t += 3) {
            const float* v = &vertices[static_cast<size_t>(t * stride)];
            float weights[3];
            if (!Barycentric(v, v + stride, v + 2 * stride, x, y, weights)) continue;
            coverage = antiAlias
                           ? weights[0] * v[2] + weights[1] * v[2 + stride] + weights[2] * v[2 + 2 * stride]
                           : 1.0f;
            break;
          }
          ++checked;
          EXPECT_EQ(coverage > 0.5f, inside)
              << name << " fill " << int(fillType) << " aa " << antiAlias << " at " << x << ", " << y;
        });
        EXPECT_GT(checked, 500) << name;
      }
    }
  }
}

TEST(PathTriangulationTest, PolicyAndVertexCounts) {
  auto rectPath = [](float w, float h) {
    Path path;
    path.addRect(Rect::MakeWH(w, h));
    return path;
  };
  // A path over 1000 x 1000 of cubics only: 1 + 3 * cubics points.
  auto busyPath = [](int cubics) {
    Path path;
    path.moveTo(0, 0);
    for (int i = 0; i < cubics; ++i) {
      const float x = static_cast<float>(i % 100) * 10;
      path.cubicTo(x, 1000, x + 5, 0, x + 10, static_cast<float>(i % 2) * 1000);
    }
    return path;
  };
  struct Case {
    const char* name;
    Path path;
    bool triangulate;
  } cases[] = {
      {"162 x 100", rectPath(162, 100), false},  {"163 x 100, few verbs", rectPath(163, 100), true},
      {"5000 x 200", rectPath(5000, 200), true}, {"empty", Path(), true},
      {"zero height", rectPath(300, 0), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PathTriangulation::ShouldTriangulate(c.path), c.triangulate) << c.name;
  const Path dense = busyPath(2000);
  const Path sparse = busyPath(1700);
  ASSERT_EQ(dense.getBounds(), Rect::MakeWH(1000, 1000));
  EXPECT_GT(dense.countPoints() * 170, 1000000);
  EXPECT_FALSE(PathTriangulation::ShouldTriangulate(dense));
  EXPECT_LE(sparse.countPoints() * 170, 1000000);
  EXPECT_TRUE(PathTriangulation::ShouldTriangulate(sparse));
  EXPECT_EQ(PathTriangulation::VertexCount(24), 3u);
  EXPECT_EQ(PathTriangulation::AAVertexCount(36), 3u);
  std::vector<float> vertices;
  EXPECT_EQ(PathTriangulation::ToTriangles(Path(), Rect::MakeWH(10, 10), &vertices), 0);
  EXPECT_EQ(PathRasterizer::MakeFrom(0, 10, rectPath(5, 5), true, nullptr, false), nullptr);
  EXPECT_EQ(PathRasterizer::MakeFrom(10, 10, Path(), true, nullptr, false), nullptr);
  const Matrix scale = Matrix::MakeScale(2, 2);
  EXPECT_NE(PathRasterizer::MakeFrom(10, 10, rectPath(5, 5), true, &scale, false), nullptr);
}

// Sums the signed stencil triangles over a point: fans everywhere, curve triangles only inside
// their curve (u * u <= v), as the stencil pass does.
int StencilWinding(const StencilCoverPathBuffer& buffer, float x, float y) {
  const auto* v = static_cast<const float*>(buffer.vertices->data());
  int winding = 0;
  for (uint64_t t = 0; t < buffer.vertexCount; t += 3) {
    const float* a = v + t * 5;
    const float* b = a + 5;
    const float* c = b + 5;
    float w[3];
    if (!Barycentric(a, b, c, x, y, w)) continue;
    const float u = w[0] * a[2] + w[1] * b[2] + w[2] * c[2];
    const float vv = w[0] * a[3] + w[1] * b[3] + w[2] * c[3];
    if (u * u - vv > 0) continue;
    winding += Cross(b[0] - a[0], b[1] - a[1], c[0] - a[0], c[1] - a[1]) > 0 ? 1 : -1;
  }
  return winding;
}

TEST(StencilCoverPathGeneratorTest, FansReproduceTheFillRules) {
  for (const auto& [name, path] : TestPaths()) {
    auto buffer = StencilCoverPathGenerator(Shape::MakeFrom(path)).getData();
    ASSERT_NE(buffer, nullptr) << name;
    ASSERT_EQ(buffer->vertices->size() % 20, 0u) << name;
    ASSERT_EQ(buffer->vertexCount, buffer->vertices->size() / 20) << name;
    ASSERT_EQ(buffer->vertexCount % 3, 0u) << name;
    const auto* v = static_cast<const float*>(buffer->vertices->data());
    for (uint64_t i = 0; i < buffer->vertexCount; ++i) ASSERT_EQ(v[i * 5 + 4], 0.0f);
    for (auto fillType : {PathFillType::Winding, PathFillType::EvenOdd}) {
      Path filled = path;
      filled.setFillType(fillType);
      int checked = 0;
      ForEachClearPoint(filled, [&](float x, float y, bool inside) {
        const int winding = StencilWinding(*buffer, x, y);
        const bool stencilInside = fillType == PathFillType::Winding ? winding != 0 : (winding & 1) != 0;
        ++checked;
        EXPECT_EQ(stencilInside, inside) << name << " fill " << int(fillType) << " at " << x << ", " << y;
      });
      EXPECT_GT(checked, 500);
    }
  }
  Path triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(10, 0);
  triangle.lineTo(0, 10);
  triangle.close();
  auto buffer = StencilCoverPathGenerator(Shape::MakeFrom(triangle)).getData();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->vertexCount, 9u);
  Path flat;
  flat.moveTo(0, 5);
  flat.lineTo(10, 5);
  EXPECT_EQ(StencilCoverPathGenerator(Shape::MakeFrom(flat)).getData(), nullptr);
  EXPECT_EQ(StencilCoverPathGenerator(nullptr).getData(), nullptr);
}

struct HairlineCounts {
  size_t lines = 0;
  size_t quads = 0;
};

HairlineCounts CountsOf(const HairlineBuffer& buffer) {
  HairlineCounts counts;
  if (buffer.lineVertices) {
    EXPECT_EQ(buffer.lineVertices->size() % HairlineGenerator::kLineSegmentSize, 0u);
    counts.lines = buffer.lineVertices->size() / HairlineGenerator::kLineSegmentSize;
  }
  if (buffer.quadVertices) {
    EXPECT_EQ(buffer.quadVertices->size() % HairlineGenerator::kQuadSegmentSize, 0u);
    counts.quads = buffer.quadVertices->size() / HairlineGenerator::kQuadSegmentSize;
  }
  return counts;
}

TEST(HairlineGeneratorTest, SegmentsDotsAndSubdivision) {
  auto dot = [](bool close) {
    Path path;
    path.moveTo(20, 30);
    path.lineTo(20, 30);
    if (close) path.close();
    return path;
  };
  Path flatQuad;
  flatQuad.moveTo(0, 0);
  flatQuad.quadTo(50, 0.2f, 100, 0);
  Path farQuad;  // No point of maximum curvature inside: one curve, 175+ pixels from its chord.
  farQuad.moveTo(0, 0);
  farQuad.quadTo(1000, 1000, 3000, 1000);
  Path bareMove;
  bareMove.moveTo(5, 5);
  bareMove.close();
  struct Case {
    const char* name;
    Path path;
    bool cap;
    size_t lines;
    size_t quads;
  } cases[] = {
      {"dot, round cap", dot(false), true, 2, 0},
      {"dot, butt cap", dot(false), false, 1, 0},
      {"closed dot, round cap, drawn once", dot(true), true, 2, 0},
      {"bare move and close, round cap", bareMove, true, 1, 0},
      {"flat quad, split at its apex, as four lines", flatQuad, false, 4, 0},
      {"far curve in 16 pieces", farQuad, false, 0, 16},
  };
  for (const auto& c : cases) {
    auto buffer = HairlineGenerator(Shape::MakeFrom(c.path), c.cap).getData();
    ASSERT_NE(buffer, nullptr) << c.name;
    const auto counts = CountsOf(*buffer);
    EXPECT_EQ(counts.lines, c.lines) << c.name;
    EXPECT_EQ(counts.quads, c.quads) << c.name;
    EXPECT_EQ(buffer->lineVertices == nullptr, c.lines == 0) << c.name;
    EXPECT_EQ(buffer->quadVertices == nullptr, c.quads == 0) << c.name;
  }
  // The dot of a round cap spans one pixel left to one pixel right of the point; a butt cap
  // leaves only the zero-length segment, all zeros.
  auto round = HairlineGenerator(Shape::MakeFrom(dot(false)), true).getData();
  const auto* line = static_cast<const float*>(round->lineVertices->data());
  for (int i = 0; i < 18; ++i) EXPECT_EQ(line[i], 0.0f);
  const float* band = line + 18;
  EXPECT_FLOAT_EQ(band[0], 19.5f);  // a + vec: inner vertices half a pixel in, coverage 1
  EXPECT_FLOAT_EQ(band[1], 30);
  EXPECT_FLOAT_EQ(band[2], 1);
  EXPECT_FLOAT_EQ(band[3], 20.5f);
  EXPECT_FLOAT_EQ(band[6], 18.5f);  // a - vec + ortho
  EXPECT_FLOAT_EQ(band[7], 29);
  EXPECT_FLOAT_EQ(band[8], 0);
}

TEST(HairlineGeneratorTest, QuadPiecesChainAlongTheCurve) {
  Path path;
  path.moveTo(10, 10);
  path.quadTo(400, 900, 1200, 300);
  path.cubicTo(1300, 0, 200, -300, 50, 400);
  path.conicTo(0, 600, 300, 700, 0.7f);
  auto buffer = HairlineGenerator(Shape::MakeFrom(path), false).getData();
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(buffer->quadVertices, nullptr);
  const auto* v = static_cast<const float*>(buffer->quadVertices->data());
  const size_t pieces = buffer->quadVertices->size() / HairlineGenerator::kQuadSegmentSize;
  ASSERT_GT(pieces, 8u);
  Point previousEnd = {10, 10};
  for (size_t i = 0; i < pieces; ++i) {
    const float* piece = v + i * 30;
    // a0, a1 straddle the piece's start and c0, c1 its end, which map to (0, 0) and (1, 1).
    const Point start = {(piece[0] + piece[6]) / 2, (piece[1] + piece[7]) / 2};
    const Point end = {(piece[18] + piece[24]) / 2, (piece[19] + piece[25]) / 2};
    EXPECT_NEAR(piece[2] + piece[8], 0, 1e-3) << i;
    EXPECT_NEAR(piece[3] + piece[9], 0, 1e-3) << i;
    EXPECT_NEAR(piece[20] + piece[26], 2, 1e-3) << i;
    EXPECT_NEAR(piece[21] + piece[27], 2, 1e-3) << i;
    // Outer and inner offsets lie one pixel from the curve's ends.
    EXPECT_NEAR(Point::Distance({piece[0], piece[1]}, start), 1, 1e-3) << i;
    EXPECT_NEAR(Point::Distance({piece[18], piece[19]}, end), 1, 1e-3) << i;
    EXPECT_NEAR(Point::Distance(start, previousEnd), 0, 0.05) << i;
    previousEnd = end;
  }
  EXPECT_NEAR(Point::Distance(previousEnd, {300, 700}), 0, 0.05);
}

TEST(QuadCurveOpsTest, CurveUtilities) {
  // A conic comes out as two quadratics meeting at its midpoint.
  Path conic;
  conic.moveTo(0, 0);
  conic.conicTo(10, 0, 10, 10, 0.5f);
  std::vector<PathVerb> verbs;
  std::vector<Point> ends;
  for (QuadPathIterator iter(conic); !iter.done(); ++iter) {
    verbs.push_back(iter.verb());
    if (iter.verb() == PathVerb::Quad) ends.push_back(iter.points()[2]);
  }
  EXPECT_EQ(verbs, (std::vector<PathVerb>{PathVerb::Move, PathVerb::Quad, PathVerb::Quad}));
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[1], Point::Make(10, 10));
  EXPECT_TRUE(QuadPathIterator(Path()).done());

  // A straight cubic with coincident controls is one degenerate quad.
  const Point line[4] = {{0, 0}, {0, 0}, {10, 5}, {10, 5}};
  std::vector<Point> quads;
  ConvertCubicToQuads(line, 0.25f, &quads);
  EXPECT_EQ(quads, (std::vector<Point>{{0, 0}, {0, 0}, {10, 5}}));
  ConvertCubicToQuads(line, NAN, &quads);
  EXPECT_EQ(quads.size(), 3u);

  // An S curve splits at its inflection; the quads stay within the tolerance of the cubic.
  const Point s[4] = {{0, 0}, {100, 200}, {0, 200}, {100, 0}};
  for (float tolerance : {4.0f, 1.0f, 0.25f}) {
    quads.clear();
    ConvertCubicToQuads(s, tolerance, &quads);
    ASSERT_EQ(quads.size() % 3, 0u);
    EXPECT_EQ(quads.front(), s[0]);
    EXPECT_EQ(quads.back(), s[3]);
    for (size_t q = 0; q + 3 < quads.size(); q += 3) EXPECT_EQ(quads[q + 2], quads[q + 3]);
    // Every sampled point of the cubic lies near some quad.
    for (int i = 0; i <= 64; ++i) {
      Point out[7];
      ChopCubicAt(s, out, i / 64.0f);
      float best = INFINITY;
      for (size_t q = 0; q < quads.size(); q += 3) {
        for (int k = 0; k <= 32; ++k) {
          Point half[5];
          ChopQuadAt(&quads[q], half, k / 32.0f);
          best = std::min(best, Point::Distance(half[2], out[3]));
        }
      }
      EXPECT_LT(best, tolerance + 0.5f) << tolerance << " at " << i;
    }
  }
  quads.clear();
  ConvertCubicToQuads(s, 0, &quads);
  // Pieces subdivide down to the deepest level (2^11 quads each) unless they become points first.
  EXPECT_GT(quads.size() / 3, 2048u);
  EXPECT_LE(quads.size() / 3, 3u * 2048);

  const Point straight[3] = {{0, 0}, {5, 0}, {10, 0}};
  Point out[5];
  EXPECT_EQ(ChopQuadAtMaxCurvature(straight, out), 1);
  EXPECT_EQ(out[1], straight[1]);
  const Point bent[3] = {{0, 0}, {5, 10}, {10, 0}};
  EXPECT_EQ(ChopQuadAtMaxCurvature(bent, out), 2);
  EXPECT_EQ(out[2], Point::Make(5, 5));
  Point cubicOut[7];
  ChopCubicAt(s, cubicOut, 1);
  EXPECT_EQ(cubicOut[3], s[3]);
  EXPECT_EQ(cubicOut[6], s[3]);

  // The uv map sends the control points to (0, 0), (0.5, 0), (1, 1).
  const Point quad[3] = {{3, 4}, {20, -7}, {31, 15}};
  float uv[3][4] = {{3, 4}, {20, -7}, {31, 15}};
  QuadUVMatrix(quad).apply(uv, 3, sizeof(uv[0]), 8);
  const float expected[3][2] = {{0, 0}, {0.5f, 0}, {1, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(uv[i][2], expected[i][0], 1e-5);
    EXPECT_NEAR(uv[i][3], expected[i][1], 1e-5);
  }
  const Point collinear[3] = {{0, 0}, {2, 0}, {10, 0}};
  const float* m = QuadUVMatrix(collinear).values();
  EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{0, 0, 0, 0, 10, 0}));
  const Point same[3] = {{1, 1}, {1, 1}, {1, 1}};
  m = QuadUVMatrix(same).values();
  EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{0, 0, 100, 0, 0, 100}));

  int side = 0;
  EXPECT_FLOAT_EQ(DistanceToLineBetweenSqd({5, 3}, {0, 0}, {10, 0}, &side), 9);
  EXPECT_EQ(side, 1);
  EXPECT_FLOAT_EQ(DistanceToLineBetweenSqd({3, 4}, {0, 0}, {0, 0}), 25);
  Point zero = {0, 0};
  EXPECT_FALSE(zero.setLength(2));
  Point vec = {3, 4};
  EXPECT_TRUE(vec.setLength(10));
  EXPECT_FLOAT_EQ(vec.x, 6);
  EXPECT_FLOAT_EQ(vec.y, 8);
}

// The alpha of a cairo fill of the path, one byte per pixel.
std::vector<uint8_t> CairoMask(const Path& path, int width, int height) {
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  auto* cr = cairo_create(surface);
  AppendCairoPath(cr, path);
  cairo_fill(cr);
  cairo_surface_flush(surface);
  std::vector<uint8_t> mask(static_cast<size_t>(width * height));
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    std::memcpy(&mask[static_cast<size_t>(y * width)], cairo_image_surface_get_data(surface) + y * stride,
                static_cast<size_t>(width));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return mask;
}

TEST(ShapeRasterizerTest, MasksForSmallShapesTrianglesForLargeOnes) {
  Path small;
  small.addOval(Rect::MakeLTRB(10, 12, 90, 95));
  small.addRect(Rect::MakeLTRB(30, 5, 60, 98));
  small.setFillType(PathFillType::EvenOdd);
  auto buffer = ShapeRasterizer(100, 100, Shape::MakeFrom(small), 1).getData();
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->triangles, nullptr);
  ASSERT_NE(buffer->imageBuffer, nullptr);
  ASSERT_TRUE(buffer->imageBuffer->isPixelBuffer());
  auto pixels = std::static_pointer_cast<PixelBuffer>(buffer->imageBuffer);
  ASSERT_TRUE(pixels->isAlphaOnly());
  const auto cairo = CairoMask(small, 100, 100);
  auto* mask = static_cast<const uint8_t*>(pixels->lockPixels());
  const size_t rowBytes = pixels->info().rowBytes();
  int worst = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x)
      worst = std::max(worst, std::abs(mask[y * rowBytes + x] - cairo[y * 100 + x]));
  }
  pixels->unlockPixels();
  EXPECT_LE(worst, 48);

  Path large;
  large.addRect(Rect::MakeLTRB(0, 0, 200, 200));
  buffer = ShapeRasterizer(200, 200, Shape::MakeFrom(large), 0).getData();
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(buffer->triangles, nullptr);
  EXPECT_EQ(buffer->imageBuffer, nullptr);
  EXPECT_EQ(buffer->triangles->size() % 24, 0u);
  buffer = ShapeRasterizer(200, 200, Shape::MakeFrom(large), 1).getData();
  ASSERT_NE(buffer->triangles, nullptr);
  EXPECT_EQ(buffer->triangles->size() % 36, 0u);

  // An empty inverse fill covers the whole area.
  Path everything;
  everything.setFillType(PathFillType::InverseWinding);
  buffer = ShapeRasterizer(300, 170, Shape::MakeFrom(everything), 0).getData();
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(buffer->triangles, nullptr);
  const auto* v = static_cast<const float*>(buffer->triangles->data());
  double area = 0;
  for (size_t t = 0; t + 6 <= buffer->triangles->size() / 4; t += 6) {
    area += std::fabs(Cross(v[t + 2] - v[t], v[t + 3] - v[t + 1], v[t + 4] - v[t], v[t + 5] - v[t + 1])) / 2;
  }
  EXPECT_NEAR(area, 300.0 * 170.0, 1.0);
  EXPECT_EQ(ShapeTriangulator(Shape::MakeFrom(large), 0).getData()->size() % 24, 0u);
}

}  // namespace
}  // namespace vexa
