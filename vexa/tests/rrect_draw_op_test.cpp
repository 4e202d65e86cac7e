#include "vexa/src/gpu/rrect_draw_op.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/gpu/ops_recorder.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/rrects_vertex_provider.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"

namespace vexa {
namespace {

constexpr double kPi = std::numbers::pi;

// The rounded rectangle's outline as a cairo path, elliptical corners included.
void CairoRRect(cairo_t* cr, const RRect& rRect) {
  const auto& b = rRect.rect;
  const Point* r = rRect.radii;
  struct Corner {
    float cx, cy, rx, ry, x, y;
    double from;
  };
  const Corner corners[4] = {
      {b.left + r[0].x, b.top + r[0].y, r[0].x, r[0].y, b.left, b.top, kPi},
      {b.right - r[1].x, b.top + r[1].y, r[1].x, r[1].y, b.right, b.top, 1.5 * kPi},
      {b.right - r[2].x, b.bottom - r[2].y, r[2].x, r[2].y, b.right, b.bottom, 0},
      {b.left + r[3].x, b.bottom - r[3].y, r[3].x, r[3].y, b.left, b.bottom, 0.5 * kPi}};
  cairo_new_sub_path(cr);
  for (const auto& c : corners) {
    if (c.rx <= 0 || c.ry <= 0) {
      cairo_line_to(cr, c.x, c.y);
      continue;
    }
    cairo_save(cr);
    cairo_translate(cr, c.cx, c.cy);
    cairo_scale(cr, c.rx, c.ry);
    cairo_arc(cr, 0, 0, 1, c.from, c.from + 0.5 * kPi);
    cairo_restore(cr);
  }
  cairo_close_path(cr);
}

RRect Rounded(const Rect& rect, float rx, float ry) {
  RRect rRect;
  rRect.setRectXY(rect, rx, ry);
  return rRect;
}

RRect PerCorner(const Rect& rect, const Point radii[4]) {
  RRect rRect;
  rRect.setRectRadii(rect, radii);
  return rRect;
}

struct RRectDraw {
  RRect rRect;
  Matrix matrix = Matrix::I();
  Color color = {0.1f, 0.3f, 0.9f, 1};
  std::optional<Stroke> stroke;
};

// Draws through the GPU canvas backend into the harness's target and closes its recorder.
GPUCase DrawsCase(const std::string& name, std::vector<RRectDraw> draws, bool antiAlias, int sampleCount = 1,
                  int size = 64) {
  GPUCase gpuCase;
  gpuCase.name = name;
  gpuCase.width = size;
  gpuCase.height = size;
  gpuCase.sampleCount = sampleCount;
  gpuCase.edgeBand = 2;
  if (!antiAlias) gpuCase.edgeTolerance = 255;
  gpuCase.drawGPU = [draws, antiAlias](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    RenderContext backend(target, 0, true, nullptr, nullptr);
    for (const auto& draw : draws) {
      Paint paint;
      paint.setColor(draw.color);
      paint.setAntiAlias(antiAlias);
      backend.drawRRect(draw.rRect, draw.matrix, ClipStack(), paint, draw.stroke ? &*draw.stroke : nullptr);
    }
    backend.flush();
  };
  gpuCase.drawCairo = [draws](cairo_t* cr) {
    for (const auto& draw : draws) {
      cairo_save(cr);
      SetCairoMatrix(cr, draw.matrix);
      CairoRRect(cr, draw.rRect);
      const auto& c = draw.color;
      cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
      if (draw.stroke) {
        cairo_set_line_width(cr, draw.stroke->width);
        cairo_stroke(cr);
      } else {
        cairo_fill(cr);
      }
      cairo_restore(cr);
    }
  };
  return gpuCase;
}

Matrix Turn(float degrees, float px, float py) {
  Matrix m;
  m.setRotate(degrees, px, py);
  return m;
}

const Point kCorners[4] = {{4, 6}, {12, 8}, {2, 2}, {9, 14}};
const Point kSmallCorners[4] = {{2, 3}, {3, 1.5f}, {1, 2}, {2.5f, 2.5f}};
const Point kFlatCorners[4] = {{5, 1.5f}, {1.5f, 4}, {4, 1}, {1, 5}};

TEST(RRectDrawOpTest, FillsAndStrokesMatchCairo) {
  const Rect box = Rect::MakeLTRB(8.5f, 10.25f, 55.5f, 52.75f);
  const RRect simple = Rounded(box, 10, 7);
  const RRect complex = PerCorner(box, kCorners);
  RRect oval;
  oval.setOval(Rect::MakeLTRB(6, 12, 58, 50));
  Matrix skew = Matrix::MakeAll(1, 0.3f, -8, 0.1f, 1, 0, 0, 0, 1);
  Matrix scale = Matrix::MakeScale(2.2f, 1.4f);
  const Rect small = Rect::MakeLTRB(3, 4, 26, 38);
  struct Row {
    const char* name;
    RRect rRect;
    Matrix matrix;
    std::optional<Stroke> stroke;
    // The outer edge of a stroked elliptical corner is the ellipse of the radii grown by the half
    // stroke, which parts from the true offset curve where the corner is flat.
    int edgeTolerance = 48;
  };
  const Row rows[] = {
      {"simple fill", simple, Matrix::I(), std::nullopt},
      {"simple stroke", simple, Matrix::I(), Stroke(4)},
      {"complex fill", complex, Matrix::I(), std::nullopt},
      {"complex stroke", complex, Matrix::I(), Stroke(3)},
      {"simple thick stroke", Rounded(box, 4, 4), Matrix::I(), Stroke(10)},
      {"stroke wider than every differing radius", PerCorner(box, kSmallCorners), Matrix::I(), Stroke(9)},
      {"stroke wider than one radius of each corner", PerCorner(box, kFlatCorners), Matrix::I(), Stroke(4),
       96},
      {"oval fill", oval, Matrix::I(), std::nullopt},
      {"oval stroke", oval, Matrix::I(), Stroke(5)},
      {"scaled fill", Rounded(small, 5, 5), scale, std::nullopt},
      {"scaled stroke", Rounded(small, 5, 5), scale, Stroke(3)},
      {"rotated fill", simple, Turn(25, 32, 32), std::nullopt},
      {"rotated complex stroke", complex, Turn(-40, 32, 32), Stroke(3)},
      {"skewed fill", simple, skew, std::nullopt},
  };
  for (const auto& row : rows) {
    for (bool antiAlias : {true, false}) {
      const std::string name = std::string(row.name) + (antiAlias ? "" : " aliased");
      auto gpuCase = DrawsCase(name, {{row.rRect, row.matrix, {0.1f, 0.3f, 0.9f, 1}, row.stroke}}, antiAlias);
      gpuCase.edgeTolerance = std::max(gpuCase.edgeTolerance, row.edgeTolerance);
      EXPECT_TRUE(CheckGPUCase(gpuCase)) << name;
    }
  }
}

TEST(RRectDrawOpTest, BatchesWithColoursAndMultisamplingMatchCairo) {
  const Color red = {0.9f, 0.2f, 0.1f, 0.7f};
  const std::vector<RRectDraw> batch = {
      {Rounded(Rect::MakeLTRB(4.25f, 4.5f, 30.25f, 28.5f), 6, 6)},
      {Rounded(Rect::MakeLTRB(34.5f, 6.25f, 60.5f, 30.5f), 8, 4), Matrix::I(), red},
      {PerCorner(Rect::MakeLTRB(6.5f, 36.25f, 58.5f, 60.75f), kCorners),
       Matrix::I(),
       {0.2f, 0.8f, 0.3f, 0.9f}},
  };
  EXPECT_TRUE(CheckGPUCase(DrawsCase("coloured batch", batch, true)));
  auto stroked = batch;
  for (auto& draw : stroked) draw.stroke = Stroke(3);
  EXPECT_TRUE(CheckGPUCase(DrawsCase("stroked coloured batch", stroked, true)));
  EXPECT_TRUE(CheckGPUCase(DrawsCase("msaa batch", batch, true, 4)));
}

TEST(RRectDrawOpTest, ProvidersWriteTheLayoutOfTheirProcessor) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* allocator = scope.context()->drawingAllocator();
  const Rect box = Rect::MakeLTRB(0, 0, 40, 30);
  struct Row {
    const char* name;
    RRect rRect;
    AAType aaType;
    bool stroke;
    size_t floatsPerVertex;
    size_t vertices;
    bool complex;
  };
  const Row rows[] = {
      {"aliased simple fill", Rounded(box, 5, 5), AAType::None, false, 10, 4, false},
      {"aliased complex stroke", PerCorner(box, kCorners), AAType::None, true, 18, 4, true},
      {"coverage simple fill", Rounded(box, 5, 5), AAType::Coverage, false, 8, 16, false},
      {"coverage simple stroke", Rounded(box, 5, 5), AAType::Coverage, true, 8, 16, false},
      {"coverage complex fill", PerCorner(box, kCorners), AAType::Coverage, false, 10, 16, true},
      {"coverage thick stroke", Rounded(box, 1, 1), AAType::Coverage, true, 12, 16, true},
  };
  for (const auto& row : rows) {
    std::vector<RRectRecord*> records = {new (allocator->allocate(sizeof(RRectRecord)))
                                             RRectRecord{row.rRect, Matrix::I(), Color::White()}};
    std::vector<Stroke*> strokes;
    if (row.stroke) strokes.push_back(new (allocator->allocate(sizeof(Stroke))) Stroke(4));
    auto* provider = RRectsVertexProvider::MakeFrom(allocator, &records, row.aaType, &strokes, nullptr);
    ASSERT_NE(provider, nullptr) << row.name;
    EXPECT_EQ(provider->floatsPerVertex(), row.floatsPerVertex) << row.name;
    EXPECT_EQ(provider->vertexFloatCount(), row.floatsPerVertex * row.vertices) << row.name;
    EXPECT_EQ(provider->isComplex(), row.complex) << row.name;
    auto op = RRectDrawOp::Make(scope.context(), provider, 0);
    ASSERT_NE(op, nullptr);
    const uint32_t indices = row.aaType == AAType::None ? 6 : (row.stroke ? 48 : 54);
    EXPECT_EQ(op->indicesPerRRect(), indices) << row.name;
    EXPECT_TRUE(op->commonColor().has_value()) << row.name;
  }
  scope.context()->flush();
}

// A filled rectangle under one to five clip elements (rounded squares turned about the centre);
// four are tested in the shader, the fifth through a mask.
GPUCase ClipCase(int elementCount) {
  std::vector<std::pair<RRect, Matrix>> elements;
  for (int i = 0; i < elementCount; ++i) {
    elements.push_back(
        {Rounded(Rect::MakeLTRB(7, 7, 57, 57), 9, 9), Turn(static_cast<float>(i) * 17, 32, 32)});
  }
  GPUCase gpuCase;
  gpuCase.name = "clip of " + std::to_string(elementCount);
  gpuCase.edgeBand = 2;
  gpuCase.drawGPU = [elements](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    RenderContext backend(target, 0, true, nullptr, nullptr);
    ClipStack clip;
    for (const auto& [rRect, matrix] : elements) clip.clipRRect(rRect, matrix, true);
    Paint paint;
    paint.setColor({0.8f, 0.3f, 0.1f, 1});
    backend.drawRect(Rect::MakeLTRB(0.5f, 0.5f, 63.5f, 40.5f), Matrix::I(), clip, paint, nullptr);
    // A second draw under the same clip (another kind, so another op) reuses the clip's mask.
    paint.setColor({0.1f, 0.3f, 0.8f, 1});
    backend.drawRRect(Rounded(Rect::MakeLTRB(0.5f, 42.5f, 63.5f, 63.5f), 4, 4), Matrix::I(), clip, paint,
                      nullptr);
    backend.flush();
  };
  gpuCase.drawCairo = [elements](cairo_t* cr) {
    for (const auto& [rRect, matrix] : elements) {
      cairo_save(cr);
      SetCairoMatrix(cr, matrix);
      CairoRRect(cr, rRect);
      cairo_restore(cr);
      cairo_clip(cr);
    }
    cairo_set_source_rgba(cr, 0.8, 0.3, 0.1, 1);
    cairo_rectangle(cr, 0.5, 0.5, 63, 40);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.1, 0.3, 0.8, 1);
    CairoRRect(cr, Rounded(Rect::MakeLTRB(0.5f, 42.5f, 63.5f, 63.5f), 4, 4));
    cairo_fill(cr);
  };
  return gpuCase;
}

TEST(RRectDrawOpTest, ClipsOfOneToFiveElementsMatchCairo) {
  for (int count = 1; count <= 5; ++count) EXPECT_TRUE(CheckGPUCase(ClipCase(count))) << count;
}

}  // namespace
}  // namespace vexa
