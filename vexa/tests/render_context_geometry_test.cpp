#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "pathgeom/path_effect.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/mesh.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/path_effect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/mesh_draw_op.h"
#include "vexa/src/gpu/ops_recorder.h"
#include "vexa/src/gpu/ops_render_task.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/shape_draw_op.h"
#include "vexa/tests/cairo_fill.h"
#include "vexa/tests/cairo_path.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"

namespace vexa {
namespace {

const Color kBlue = {0.1f, 0.3f, 0.9f, 1};

Path Star(float cx, float cy, float r) {
  Path path;
  for (int i = 0; i < 5; ++i) {
    const double angle = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    const float x = cx + r * static_cast<float>(std::cos(angle));
    const float y = cy + r * static_cast<float>(std::sin(angle));
    i == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
  }
  path.close();
  return path;
}

// Lines, a quadratic, a cubic and a conic in one contour, within (0, 0, 64, 64) times scale.
Path Curves(float scale) {
  Path path;
  path.moveTo(6 * scale, 10.3f * scale);
  path.quadTo(40 * scale, -6 * scale, 58 * scale, 20 * scale);
  path.cubicTo(70 * scale, 40 * scale, 30 * scale, 66 * scale, 20 * scale, 55 * scale);
  path.conicTo(0, 48 * scale, 6 * scale, 10.3f * scale, 0.6f);
  path.close();
  return path;
}

Path Ovals(float scale) {
  Path path;
  path.addOval(Rect::MakeLTRB(4 * scale, 6 * scale, 60 * scale, 58 * scale));
  path.addOval(Rect::MakeLTRB(20 * scale, 18 * scale, 44 * scale, 42 * scale), true);
  return path;
}

Path WithFill(Path path, PathFillType fillType) {
  path.setFillType(fillType);
  return path;
}

Paint PaintOf(const Color& color, bool antiAlias = true) {
  Paint paint;
  paint.setColor(color);
  paint.setAntiAlias(antiAlias);
  return paint;
}

void CairoSource(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

void CairoFill(cairo_t* cr, const Path& path, const Matrix& matrix, const Color& color, int size) {
  CairoFillPath(cr, path, matrix, color, size, size);
}

// The kind of the op the recorder makes of one filled path.
uint32_t RouteOf(ScopedTestContext& scope, const Path& path, const Matrix& matrix, bool antiAlias,
                 int sampleCount = 1) {
  auto target = RenderTargetProxy::Make(scope.context(), 256, 256, false, sampleCount);
  if (target == nullptr) return 0;
  auto recorder = scope.context()->drawingManager()->addOpsRecorder(target, 0, std::nullopt, nullptr);
  recorder->fillShape(Shape::MakeFrom(path), matrix, ClipStack(), PaintOf(kBlue, antiAlias));
  // A rectangle of another kind flushes the shape into its op.
  recorder->fillRect(Rect::MakeWH(1, 1), Matrix::I(), ClipStack(), PaintOf(kBlue));
  const uint32_t type = recorder->ops().empty() ? 0 : recorder->ops().back()->type();
  recorder->discardAll();
  recorder->makeClosed();
  scope.context()->flushAndSubmit(true);
  return type;
}

TEST(RenderContextGeometryTest, PathRoutesFollowSizeAndAntiAliasing) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  // Below 163 pixels: a mask or triangles made by the shape proxy; both draw through the shape op.
  EXPECT_EQ(RouteOf(scope, Curves(2), Matrix::I(), true), 2u);
  EXPECT_EQ(RouteOf(scope, Curves(2), Matrix::I(), false), 2u);
  // Large: anti-aliased fills stay with the shape op (triangles with coverage), aliased and
  // multisampled ones go through the stencil.
  EXPECT_EQ(RouteOf(scope, Curves(3.5f), Matrix::I(), true), 2u);
  EXPECT_EQ(RouteOf(scope, Curves(3.5f), Matrix::I(), false), 9u);
  EXPECT_EQ(RouteOf(scope, Curves(1), Matrix::MakeScale(3.5f), false), 9u);
  EXPECT_EQ(RouteOf(scope, Curves(3.5f), Matrix::I(), true, 4), 9u);
}

struct FillRow {
  std::string name;
  Path path;
  Matrix matrix = Matrix::I();
};

std::vector<FillRow> FillRows(float scale) {
  std::vector<FillRow> rows;
  for (auto fill : {PathFillType::Winding, PathFillType::EvenOdd, PathFillType::InverseWinding,
                    PathFillType::InverseEvenOdd}) {
    const std::string suffix = " fill " + std::to_string(static_cast<int>(fill));
    rows.push_back({"star" + suffix, WithFill(Star(32 * scale, 33 * scale, 29 * scale), fill)});
    rows.push_back({"curves" + suffix, WithFill(Curves(scale), fill)});
    rows.push_back({"ovals" + suffix, WithFill(Ovals(scale), fill)});
  }
  Matrix rotation;
  rotation.setRotate(20, 32 * scale, 32 * scale);
  rows.push_back({"rotated curves", Curves(scale), rotation});
  return rows;
}

GPUCase FillCase(const FillRow& row, const std::string& route, int size, bool antiAlias) {
  GPUCase gpuCase;
  gpuCase.name = route + " " + row.name;
  gpuCase.width = size;
  gpuCase.height = size;
  gpuCase.edgeBand = 1;
  // Aliased edges follow another sampling rule than cairo's and the mask rasterizer estimates
  // the coverage of pixels where edges cross, so both may miss cairo's exact area on an edge
  // pixel. Anti-aliased triangles carry each pixel's area coverage: the harness's own tolerance.
  if (route != "triangles") gpuCase.edgeTolerance = 255;
  if (route == "triangles") gpuCase.insideTolerance = 16;
  gpuCase.drawGPU = [row, antiAlias](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    RenderContext backend(target, 0, true, nullptr, nullptr);
    backend.drawPath(row.path, row.matrix, ClipStack(), PaintOf(kBlue, antiAlias));
    backend.flush();
  };
  gpuCase.drawCairo = [row, size](cairo_t* cr) { CairoFill(cr, row.path, row.matrix, kBlue, size); };
  return gpuCase;
}

TEST(RenderContextGeometryTest, PathsByEveryRouteMatchCairoAndEachOther) {
  // The mask route: 64 pixels; triangles and stencil: 192 pixels, anti-aliased or not.
  for (const auto& row : FillRows(1)) {
    EXPECT_TRUE(CheckGPUCase(FillCase(row, "mask", 64, true)));
  }
  for (const auto& row : FillRows(3)) {
    EXPECT_TRUE(CheckGPUCase(FillCase(row, "triangles", 192, true)));
    EXPECT_TRUE(CheckGPUCase(FillCase(row, "stencil", 192, false)));
    // On a multisampled target anti-aliased fills go through the stencil too.
    auto multisampled = FillCase(row, "multisampled stencil", 192, true);
    multisampled.sampleCount = 4;
    EXPECT_TRUE(CheckGPUCase(multisampled));
  }
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (const auto& row : FillRows(3)) {
    const auto triangles = FillCase(row, "triangles", 192, true);
    const auto stencil = FillCase(row, "stencil", 192, false);
    const auto smooth = RenderCairoCase(triangles, CAIRO_ANTIALIAS_DEFAULT);
    const auto aliased = RenderCairoCase(triangles, CAIRO_ANTIALIAS_NONE);
    const auto trianglePixels = RenderGPUCase(scope, triangles);
    const auto stencilPixels = RenderGPUCase(scope, stencil);
    EXPECT_LE(WorstInteriorDifference(stencilPixels, aliased, smooth), 2) << row.name;
    // The routes differ only along the outline: where one is aliased and where chords cut
    // curves, a pixel's width at most.
    size_t differing = 0;
    for (size_t p = 0; p + 4 <= trianglePixels.size(); p += 4) {
      for (size_t c = 0; c < 4; ++c) {
        if (std::abs(trianglePixels[p + c] - stencilPixels[p + c]) > 2) {
          ++differing;
          break;
        }
      }
    }
    size_t outline = 0;
    for (size_t p = 0; p + 4 <= smooth.size(); p += 4)
      outline += std::memcmp(&aliased[p], &smooth[p], 4) != 0;
    EXPECT_LE(differing, 2 * outline + 16) << row.name;
  }
}

struct StrokeRow {
  std::string name;
  Path path;
  Stroke stroke;
  Matrix matrix = Matrix::I();
  std::vector<float> dashes;
};

GPUCase StrokeCase(const StrokeRow& row) {
  GPUCase gpuCase;
  gpuCase.name = "stroke " + row.name;
  gpuCase.edgeBand = 1;
  gpuCase.edgeTolerance = 128;
  gpuCase.drawGPU = [row](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    RenderContext backend(target, 0, true, nullptr, nullptr);
    Path path = row.path;
    if (!row.dashes.empty()) {
      auto effect = PathEffect::MakeFrom(
          pathgeom::DashPathEffect::Make(row.dashes.data(), static_cast<int>(row.dashes.size()), 0));
      ASSERT_NE(effect, nullptr);
      ASSERT_TRUE(effect->filterPath(&path));
    }
    backend.drawShape(Shape::MakeFrom(path), row.matrix, ClipStack(), PaintOf(kBlue), &row.stroke);
    backend.flush();
  };
  gpuCase.drawCairo = [row](cairo_t* cr) {
    cairo_save(cr);
    SetCairoMatrix(cr, row.matrix);
    AppendCairoPath(cr, row.path);
    cairo_restore(cr);
    cairo_save(cr);
    SetCairoMatrix(cr, row.matrix);
    cairo_set_line_width(cr, row.stroke.width);
    cairo_set_line_cap(cr, row.stroke.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : row.stroke.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                               : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, row.stroke.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : row.stroke.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                 : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, row.stroke.miterLimit);
    if (!row.dashes.empty()) {
      std::vector<double> dashes(row.dashes.begin(), row.dashes.end());
      cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    }
    CairoSource(cr, kBlue);
    cairo_stroke(cr);
    cairo_restore(cr);
  };
  return gpuCase;
}

TEST(RenderContextGeometryTest, StrokesMatchCairo) {
  Path zigzag;
  zigzag.moveTo(8, 50);
  zigzag.lineTo(20, 12);
  zigzag.lineTo(32, 48);
  zigzag.lineTo(44, 14);
  zigzag.lineTo(56, 52);
  Path sharp;
  sharp.moveTo(10, 54);
  sharp.lineTo(32, 10);
  sharp.lineTo(54, 54);
  Path curve;
  curve.moveTo(8, 40);
  curve.cubicTo(20, 0, 44, 70, 56, 20);
  const Matrix scale = Matrix::MakeScale(2.5f, 1.5f);
  Path small;
  small.moveTo(4, 30);
  small.quadTo(12, 6, 22, 34);
  const std::vector<StrokeRow> rows = {
      {"butt miter", zigzag, Stroke(5, LineCap::Butt, LineJoin::Miter, 4)},
      {"round round", zigzag, Stroke(6, LineCap::Round, LineJoin::Round)},
      {"square bevel", zigzag, Stroke(4, LineCap::Square, LineJoin::Bevel)},
      {"miter within limit", sharp, Stroke(4, LineCap::Butt, LineJoin::Miter, 10)},
      {"miter beyond limit", sharp, Stroke(4, LineCap::Butt, LineJoin::Miter, 1.5f)},
      {"thin curve", curve, Stroke(1.5f, LineCap::Round, LineJoin::Round)},
      {"wide curve", curve, Stroke(14, LineCap::Butt, LineJoin::Round)},
      {"dashed", zigzag, Stroke(3, LineCap::Butt, LineJoin::Bevel), Matrix::I(), {8, 4}},
      {"scaled", small, Stroke(3, LineCap::Round, LineJoin::Round), scale},
  };
  for (const auto& row : rows) EXPECT_TRUE(CheckGPUCase(StrokeCase(row)));
}

TEST(RenderContextGeometryTest, HairlinesDrawThroughTheirOwnOps) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto target = RenderTargetProxy::Make(scope.context(), 64, 64);
  ASSERT_NE(target, nullptr);
  RenderContext backend(target, 0, true, nullptr, nullptr);
  Path curve;
  curve.moveTo(8, 40);
  curve.lineTo(20, 10);
  curve.quadTo(40, 60, 56, 20);
  const Stroke thin(0.5f);
  backend.drawShape(Shape::MakeFrom(curve), Matrix::I(), ClipStack(), PaintOf(kBlue), &thin);
  ASSERT_NE(backend.opsRecorder(), nullptr);
  const auto& ops = backend.opsRecorder()->ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0]->type(), 6u);
  EXPECT_EQ(ops[1]->type(), 7u);
  // Under a scale of 4 the same stroke is filled as an outline.
  backend.drawShape(Shape::MakeFrom(curve), Matrix::MakeScale(4), ClipStack(), PaintOf(kBlue), &thin);
  EXPECT_EQ(backend.opsRecorder()->pendingType(), PendingOpType::Shape);
  // A matrix that cannot be inverted draws no hairline.
  backend.drawShape(Shape::MakeFrom(curve), Matrix::MakeScale(0), ClipStack(), PaintOf(kBlue), &thin);
  EXPECT_EQ(backend.opsRecorder()->ops().size(), 3u);
  backend.flush();
  scope.context()->flushAndSubmit(true);

  GPUCase gpuCase;
  gpuCase.name = "hairline through the backend";
  gpuCase.drawGPU = [curve](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    RenderContext backend(target, 0, true, nullptr, nullptr);
    const Stroke hairline(0);
    backend.drawShape(Shape::MakeFrom(curve), Matrix::I(), ClipStack(), PaintOf(kBlue), &hairline);
    backend.flush();
  };
  const auto pixels = RenderGPUCase(scope, gpuCase);
  // Ink along the curve, none far from it.
  EXPECT_GT(pixels[(25 * 64 + 14) * 4 + 3], 0);
  EXPECT_EQ(pixels[(5 * 64 + 5) * 4 + 3], 0);
  EXPECT_EQ(pixels[(60 * 64 + 60) * 4 + 3], 0);
}

TEST(RenderContextGeometryTest, InstancedShapesMatchCairoDrawingEachCopy) {
  Path drop;
  drop.moveTo(6, 0);
  drop.cubicTo(12, 8, 12, 14, 6, 14);
  drop.cubicTo(0, 14, 0, 8, 6, 0);
  drop.close();
  struct Copy {
    float x, y;
    Color color;
  };
  const std::vector<Copy> copies = {{3.25f, 4, kBlue},
                                    {22.5f, 6.5f, {0.9f, 0.2f, 0.1f, 0.7f}},
                                    {41, 3, {0.2f, 0.8f, 0.3f, 1}},
                                    {10, 30.75f, {0.5f, 0.5f, 0.1f, 0.5f}},
                                    {34.5f, 40, kBlue}};
  for (const float scale : {1.0f, 1.25f}) {
    GPUCase gpuCase;
    gpuCase.name = "instanced drops at scale " + std::to_string(scale);
    gpuCase.edgeBand = 1;
    gpuCase.edgeTolerance = 128;
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      RenderContext backend(target, 0, true, nullptr, nullptr);
      auto shape = Shape::MakeFrom(drop);
      const ClipStack clip;
      for (const auto& copy : copies) {
        Matrix matrix = Matrix::MakeScale(scale);
        matrix.postTranslate(copy.x, copy.y);
        backend.drawShape(shape, matrix, clip, PaintOf(copy.color), nullptr);
      }
      // One batch of every copy.
      EXPECT_EQ(backend.opsRecorder()->pendingCount(), copies.size());
      backend.flush();
    };
    gpuCase.drawCairo = [&](cairo_t* cr) {
      for (const auto& copy : copies) {
        Matrix matrix = Matrix::MakeScale(scale);
        matrix.postTranslate(copy.x, copy.y);
        CairoFill(cr, drop, matrix, copy.color, 64);
      }
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

TEST(RenderContextGeometryTest, ShapeOpsRejectWhatTheyCannotDraw) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ShapeDrawOp::Make(nullptr, kBlue, Matrix::I(), AAType::Coverage), nullptr);
  auto proxy = context->proxyProvider()->createGPUShapeProxy(Shape::MakeFrom(Star(20, 20, 10)),
                                                             AAType::Coverage, Rect::MakeWH(64, 64), 0);
  const Point offsets[2] = {{0, 0}, {30, 0}};
  EXPECT_EQ(ShapeInstancedDrawOp::Make(proxy, offsets, nullptr, 0, Matrix::I(), Matrix::I(), AAType::Coverage,
                                       nullptr),
            nullptr);
  EXPECT_EQ(ShapeInstancedDrawOp::Make(proxy, nullptr, nullptr, 2, Matrix::I(), Matrix::I(), AAType::Coverage,
                                       nullptr),
            nullptr);
  auto op = ShapeInstancedDrawOp::Make(proxy, offsets, nullptr, 2, Matrix::I(), Matrix::I(), AAType::Coverage,
                                       nullptr);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->type(), 8u);
  EXPECT_FALSE(op->hasColors());
  // 8-byte instances without colours.
  EXPECT_EQ(op->instanceBuffer()->size, 16u);
  const Color colors[2] = {kBlue, kBlue};
  auto coloured = ShapeInstancedDrawOp::Make(proxy, offsets, colors, 2, Matrix::I(), Matrix::I(),
                                             AAType::Coverage, nullptr);
  ASSERT_NE(coloured, nullptr);
  EXPECT_EQ(coloured->instanceBuffer()->size, 24u);
  op = nullptr;
  coloured = nullptr;
  context->flushAndSubmit(true);
}

// Meshes drawn through the backend equal those drawn by the mesh op itself (which is checked
// against a barycentric reference), and a one-colour mesh equals cairo filling its triangles.
TEST(RenderContextGeometryTest, MeshesMatchTheMeshOpAndCairo) {
  const std::vector<Point> positions = {{4, 4}, {60, 8}, {10, 58}, {56, 56}, {32, 30}};
  const std::vector<Color> colors = {
      {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 0.5f}, {0.2f, 0.2f, 0.2f, 1}};
  const std::vector<uint16_t> indices = {0, 1, 4, 1, 3, 4, 3, 2, 4};
  struct Row {
    const char* name;
    std::shared_ptr<Mesh> mesh;
  };
  const Row rows[] = {
      {"coloured triangles", Mesh::MakeCopy(MeshTopology::Triangles, 5, positions.data(), colors.data(),
                                            nullptr, 9, indices.data())},
      {"coloured strip", Mesh::MakeCopy(MeshTopology::TriangleStrip, 4, positions.data(), colors.data())},
  };
  {
    ScopedTestContext scope;
    ASSERT_NE(scope.context(), nullptr);
    for (const auto& row : rows) {
      ASSERT_NE(row.mesh, nullptr);
      GPUCase throughBackend;
      throughBackend.name = row.name;
      throughBackend.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
        RenderContext backend(target, 0, true, nullptr, nullptr);
        backend.drawMesh(row.mesh, Matrix::I(), ClipStack(), PaintOf(kBlue));
        backend.flush();
      };
      GPUCase direct = throughBackend;
      direct.drawGPU = [&](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
        auto proxy = context->proxyProvider()->createGPUMeshProxy(row.mesh, 0, nullptr);
        std::vector<PlacementPtr<DrawOp>> ops;
        ops.emplace_back(MeshDrawOp::Make(proxy, Color::White(), Matrix::I()).release());
        OpsRenderTask::Add(context, target, std::move(ops), Color::Transparent());
      };
      EXPECT_EQ(RenderGPUCase(scope, throughBackend), RenderGPUCase(scope, direct)) << row.name;
    }
  }
  GPUCase plain;
  plain.name = "one-colour mesh";
  plain.edgeTolerance = 255;
  auto mesh =
      Mesh::MakeCopy(MeshTopology::Triangles, 5, positions.data(), nullptr, nullptr, 9, indices.data());
  Matrix matrix = Matrix::MakeScale(0.9f);
  matrix.postTranslate(3, 2);
  plain.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    RenderContext backend(target, 0, true, nullptr, nullptr);
    backend.drawMesh(mesh, matrix, ClipStack(), PaintOf({0.9f, 0.4f, 0.1f, 0.8f}));
    backend.flush();
  };
  plain.drawCairo = [&](cairo_t* cr) {
    Path path;
    for (size_t i = 0; i < indices.size(); i += 3) {
      path.moveTo(positions[indices[i]]);
      path.lineTo(positions[indices[i + 1]]);
      path.lineTo(positions[indices[i + 2]]);
      path.close();
    }
    CairoFill(cr, path, matrix, {0.9f, 0.4f, 0.1f, 0.8f}, 64);
  };
  EXPECT_TRUE(CheckGPUCase(plain));
}

}  // namespace
}  // namespace vexa
