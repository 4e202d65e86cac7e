#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "vexa/src/core/mesh.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/hairline_draw_op.h"
#include "vexa/src/gpu/hairline_geometry_processor.h"
#include "vexa/src/gpu/mesh_draw_op.h"
#include "vexa/src/gpu/mesh_geometry_processor.h"
#include "vexa/src/gpu/ops_render_task.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/stencil_cover_geometry_processor.h"
#include "vexa/src/gpu/stencil_cover_path_draw_op.h"
#include "vexa/tests/cairo_fill.h"
#include "vexa/tests/cairo_path.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"
#include "vexa/tests/test_paths.h"

namespace vexa {
namespace {

const Color kBlue = {0.1f, 0.3f, 0.9f, 1};

// Lines, quadratics, a conic and a cubic in one closed contour, inside 64 x 64.
Path Curves() {
  Path path;
  path.moveTo(6, 10.3f);
  path.quadTo(40, -6, 58, 20);
  path.cubicTo(70, 40, 30, 66, 20, 55);
  path.conicTo(0, 48, 6, 10.3f, 0.6f);
  path.close();
  return path;
}

Path Ovals() {
  Path path;
  path.addOval(Rect::MakeLTRB(4, 6, 60, 58));
  path.addOval(Rect::MakeLTRB(20, 18, 44, 42), true);
  path.addRoundRect(Rect::MakeLTRB(30, 3, 61, 30), 6, 9);
  return path;
}

Path WithFill(Path path, PathFillType fillType) {
  path.setFillType(fillType);
  return path;
}

void AddOps(Context* context, const std::shared_ptr<RenderTargetProxy>& target,
            std::vector<PlacementPtr<DrawOp>> ops) {
  OpsRenderTask::Add(context, target, std::move(ops), Color::Transparent());
}

template <typename Op>
void Push(std::vector<PlacementPtr<DrawOp>>* ops, PlacementPtr<Op> op) {
  ASSERT_NE(op, nullptr);
  ops->emplace_back(op.release());
}

struct FillCase {
  const char* name;
  Path path;
  Matrix matrix = Matrix::I();
  Color color = kBlue;
};

std::vector<FillCase> FillCases() {
  Matrix rotation;
  rotation.setRotate(20, 32, 32);
  Matrix scaled = Matrix::Concat(Matrix::MakeTrans(2, 4), Matrix::MakeScale(1.4f, 0.9f));
  std::vector<FillCase> cases;
  for (auto fill : {PathFillType::Winding, PathFillType::EvenOdd, PathFillType::InverseWinding,
                    PathFillType::InverseEvenOdd}) {
    cases.push_back({"star", WithFill(StarPath(32, 33, 29), fill)});
    cases.push_back({"curves", WithFill(Curves(), fill)});
    cases.push_back({"ovals", WithFill(Ovals(), fill)});
  }
  cases.push_back({"rotated star", StarPath(32, 32, 28), rotation});
  cases.push_back({"scaled curves", WithFill(Curves(), PathFillType::EvenOdd), scaled});
  cases.push_back({"translucent ovals", Ovals(), Matrix::I(), {0.9f, 0.2f, 0.1f, 0.6f}});
  return cases;
}

Color Premultiplied(const Color& c) {
  return {c.red * c.alpha, c.green * c.alpha, c.blue * c.alpha, c.alpha};
}

void RecordStencilCover(Context* context, const std::shared_ptr<RenderTargetProxy>& target,
                        const FillCase& c) {
  auto proxy = context->proxyProvider()->createStencilCoverPathProxy(Shape::MakeFrom(c.path), 0);
  Rect bounds = c.path.getBounds();
  if (c.path.isInverseFillType()) {
    Matrix inverse;
    ASSERT_TRUE(c.matrix.invert(&inverse));
    bounds = inverse.mapRect(Rect::MakeWH(64, 64));
  }
  std::vector<PlacementPtr<DrawOp>> ops;
  Push(&ops,
       StencilCoverPathDrawOp::Make(proxy, Premultiplied(c.color), c.matrix, bounds, c.path.getFillType()));
  AddOps(context, target, std::move(ops));
}

// The triangles route: the anti-aliased triangles of the shape in device space (within the
// path's bounds, so not for inverse fills).
void RecordTriangles(Context* context, const std::shared_ptr<RenderTargetProxy>& target, const FillCase& c) {
  auto shape = Shape::ApplyMatrix(Shape::MakeFrom(c.path), c.matrix);
  auto meshProxy = context->proxyProvider()->createGPUMeshProxy(Mesh::MakeFromShape(shape, true), 0, nullptr);
  std::vector<PlacementPtr<DrawOp>> ops;
  Push(&ops, MeshDrawOp::Make(meshProxy, Premultiplied(c.color), Matrix::I()));
  AddOps(context, target, std::move(ops));
}

GPUCase MakeCase(
    const FillCase& c, const char* route,
    std::function<void(Context*, const std::shared_ptr<RenderTargetProxy>&, const FillCase&)> record) {
  GPUCase gpuCase;
  gpuCase.name = std::string(route) + " " + c.name + " fill " + std::to_string(int(c.path.getFillType()));
  gpuCase.drawGPU = [c, record](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    record(context, target, c);
  };
  gpuCase.drawCairo = [c](cairo_t* cr) { CairoFillPath(cr, c.path, c.matrix, c.color, 64, 64); };
  return gpuCase;
}

TEST(StencilCoverPathDrawOpTest, FillRulesMatchCairoAndTheTrianglesRoute) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (const auto& c : FillCases()) {
    const auto stencilCase = MakeCase(c, "stencil", RecordStencilCover);
    const auto stencil = RenderGPUCase(scope, stencilCase);
    const auto aliased = RenderCairoCase(stencilCase, CAIRO_ANTIALIAS_NONE);
    const auto smooth = RenderCairoCase(stencilCase, CAIRO_ANTIALIAS_DEFAULT);
    ASSERT_EQ(stencil.size(), aliased.size());
    // The stencil route is aliased: it matches cairo wherever cairo covers a pixel fully or not
    // at all.
    EXPECT_LE(WorstInteriorDifference(stencil, aliased, smooth), 2) << stencilCase.name;
    if (c.path.isInverseFillType()) continue;
    // The triangles route covers the same pixels, and its edge pixels get their share of the
    // fill as cairo's do.
    const auto trianglesCase = MakeCase(c, "triangles", RecordTriangles);
    const auto triangles = RenderGPUCase(scope, trianglesCase);
    EXPECT_LE(WorstInteriorDifference(triangles, aliased, smooth), 32) << trianglesCase.name;
    int worstEdge = 0;
    double total = 0;
    for (size_t i = 0; i < triangles.size(); ++i) {
      worstEdge = std::max(worstEdge, std::abs(triangles[i] - smooth[i]));
      total += std::abs(triangles[i] - smooth[i]);
    }
    EXPECT_LE(worstEdge, 32) << trianglesCase.name;
    EXPECT_LE(total / static_cast<double>(triangles.size()), 1.0) << trianglesCase.name;
  }
}

// On a four-sample target the stencil is multisampled too: the fill keeps its rule and its edges
// get four levels of coverage.
TEST(StencilCoverPathDrawOpTest, MultisampledTargetsGetAMultisampledStencil) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  const FillCase cases[] = {{"star", WithFill(StarPath(32, 33, 29), PathFillType::EvenOdd)},
                            {"ovals", WithFill(Ovals(), PathFillType::InverseWinding)}};
  for (const auto& c : cases) {
    auto gpuCase = MakeCase(c, "multisampled stencil", RecordStencilCover);
    gpuCase.sampleCount = 4;
    const auto gpu = RenderGPUCase(scope, gpuCase);
    const auto aliased = RenderCairoCase(gpuCase, CAIRO_ANTIALIAS_NONE);
    const auto smooth = RenderCairoCase(gpuCase, CAIRO_ANTIALIAS_DEFAULT);
    EXPECT_LE(WorstInteriorDifference(gpu, aliased, smooth), 2) << gpuCase.name;
    int worst = 0;
    int partial = 0;
    for (size_t i = 0; i < gpu.size(); ++i) {
      worst = std::max(worst, std::abs(gpu[i] - smooth[i]));
      partial += i % 4 == 3 && gpu[i] != 0 && gpu[i] != 255;
    }
    // Four samples resolve coverage in quarters, placed unevenly: where a curve crosses a pixel
    // they may miss a little over half of what it covers.
    EXPECT_LE(worst, 140) << gpuCase.name;
    EXPECT_GT(partial, 20) << gpuCase.name;
  }
}

TEST(StencilCoverPathDrawOpTest, BoundsScissorAndMissingTriangles) {
  {
    ScopedTestContext scope;
    auto* context = scope.context();
    ASSERT_NE(context, nullptr);
    auto proxy =
        context->proxyProvider()->createStencilCoverPathProxy(Shape::MakeFrom(StarPath(20, 15, 10)), 0);
    auto op = StencilCoverPathDrawOp::Make(proxy, kBlue, Matrix::I(), Rect::MakeLTRB(10, 10, 30, 20),
                                           PathFillType::EvenOdd);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->type(), 9u);
    EXPECT_TRUE(op->needsStencil());
    EXPECT_EQ(op->stencilReference(), 255u);
    EXPECT_EQ(*op->stencilBounds(), Rect::MakeLTRB(10, 10, 30, 20));
    op->setScissorRect(Rect::MakeLTRB(0, 0, 5, 5));
    EXPECT_EQ(*op->stencilBounds(), Rect::MakeLTRB(0, 0, 0, 0));
    EXPECT_EQ(
        StencilCoverPathDrawOp::Make(nullptr, kBlue, Matrix::I(), Rect::MakeWH(1, 1), PathFillType::Winding),
        nullptr);
    op = nullptr;
    context->flushAndSubmit(true);
  }

  // A path proxy without triangles still runs the cover pass: nothing for a winding fill, the
  // whole quad for an inverse one.
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (auto fill : {PathFillType::Winding, PathFillType::InverseWinding}) {
    GPUCase gpuCase;
    gpuCase.name = "no triangles";
    gpuCase.drawGPU = [fill](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto path = context->proxyProvider()->createStencilCoverPathProxy(Shape::MakeFrom(StarPath(5, 5, 4)),
                                                                        RenderFlags::NoCacheKey);
      auto op = StencilCoverPathDrawOp::Make(path, kBlue, Matrix::I(), Rect::MakeLTRB(8, 8, 40, 24), fill);
      // The triangles never arrive.
      path->vertexBuffer = std::make_shared<GPUBufferProxy>();
      std::vector<PlacementPtr<DrawOp>> ops;
      Push(&ops, std::move(op));
      OpsRenderTask::Add(context, target, std::move(ops), Color::Transparent());
    };
    const auto pixels = RenderGPUCase(scope, gpuCase);
    auto alphaAt = [&](int x, int y) { return pixels[(y * 64 + x) * 4 + 3]; };
    EXPECT_EQ(alphaAt(20, 15), fill == PathFillType::Winding ? 0 : 255);
    EXPECT_EQ(alphaAt(39, 23), fill == PathFillType::Winding ? 0 : 255);
    EXPECT_EQ(alphaAt(40, 15), 0);
    EXPECT_EQ(alphaAt(5, 5), 0);
  }
}

// Hairline bands fade over a pixel on each side of the curve (cairo's one-pixel stroke is a box),
// and bands that meet at a join both draw there: compared by their ink and where it lies.
::testing::AssertionResult HairlineMatches(const std::vector<uint8_t>& gpu,
                                           const std::vector<uint8_t>& cairo) {
  double gpuInk = 0;
  double cairoInk = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int g = gpu[(y * 64 + x) * 4 + 3];
      const int c = cairo[(y * 64 + x) * 4 + 3];
      gpuInk += g;
      cairoInk += c;
      if (c >= 192 && g < 64) {
        return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is " << g << " against " << c;
      }
      if (g <= 64) continue;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          near = near || (nx >= 0 && ny >= 0 && nx < 64 && ny < 64 && cairo[(ny * 64 + nx) * 4 + 3] > 0);
        }
      }
      if (!near) return ::testing::AssertionFailure() << "stray pixel " << x << ", " << y << ": " << g;
    }
  }
  if (std::fabs(gpuInk - cairoInk) > 0.15 * cairoInk) {
    return ::testing::AssertionFailure() << "ink " << gpuInk << " against " << cairoInk;
  }
  return ::testing::AssertionSuccess();
}

struct HairlineCase {
  const char* name;
  Path path;
  Matrix matrix = Matrix::I();
  bool cap = false;
};

TEST(HairlineDrawOpTest, HairlinesMatchCairoOnePixelStrokes) {
  Path hexagon;
  for (int i = 0; i < 6; ++i) {
    const double angle = i * std::numbers::pi / 3 + 0.2;
    const float x = 32 + 26 * static_cast<float>(std::cos(angle));
    const float y = 32 + 24 * static_cast<float>(std::sin(angle));
    i == 0 ? hexagon.moveTo(x, y) : hexagon.lineTo(x, y);
  }
  hexagon.close();
  Path open;
  open.moveTo(5.5f, 40.2f);
  open.quadTo(20, 2, 40, 30);
  open.cubicTo(50, 45, 60, 10, 59, 58);
  const HairlineCase cases[] = {
      {"hexagon", hexagon},
      {"curves", Curves()},
      {"ovals", Ovals()},
      {"open curves", open},
      {"scaled open curves", open, Matrix::Concat(Matrix::MakeScale(0.8f, 0.8f), Matrix::MakeTrans(4, 4))},
      {"scaled ovals", Ovals(), Matrix::MakeScale(0.6f, 0.9f)},
  };
  for (const auto& c : cases) {
    GPUCase gpuCase;
    gpuCase.name = std::string("hairline ") + c.name;
    gpuCase.drawGPU = [c](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto shape = Shape::ApplyMatrix(Shape::MakeFrom(c.path), c.matrix);
      auto proxy = context->proxyProvider()->createGPUHairlineProxy(shape, c.cap, 0);
      ASSERT_NE(proxy, nullptr);
      Matrix uv;
      ASSERT_TRUE(c.matrix.invert(&uv));
      std::vector<PlacementPtr<DrawOp>> ops;
      Push(&ops, HairlineLineDrawOp::Make(proxy, kBlue, uv, 1, AAType::Coverage));
      Push(&ops, HairlineQuadDrawOp::Make(proxy, kBlue, uv, 1, AAType::Coverage));
      AddOps(context, target, std::move(ops));
    };
    gpuCase.drawCairo = [c](cairo_t* cr) {
      Path device = c.path;
      device.transform(c.matrix);
      AppendCairoPath(cr, device);
      cairo_set_source_rgba(cr, kBlue.red, kBlue.green, kBlue.blue, 1);
      cairo_set_line_width(cr, 1);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr);
    };
    ScopedTestContext scope;
    ASSERT_NE(scope.context(), nullptr);
    EXPECT_TRUE(
        HairlineMatches(RenderGPUCase(scope, gpuCase), RenderCairoCase(gpuCase, CAIRO_ANTIALIAS_DEFAULT)))
        << c.name;
  }
}

TEST(HairlineDrawOpTest, BatchesOf256Segments) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  // 600 separate segments, ten per row: three batches of the line op.
  Path segments;
  for (int i = 0; i < 600; ++i) {
    const float x = static_cast<float>(i % 10) * 6 + 0.5f;
    const float y = static_cast<float>(i / 10) + 0.5f;
    segments.moveTo(x, y);
    segments.lineTo(x + 5, y);
  }
  GPUCase gpuCase;
  gpuCase.name = "600 segments";
  gpuCase.drawGPU = [segments](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    auto proxy = context->proxyProvider()->createGPUHairlineProxy(Shape::MakeFrom(segments), false,
                                                                  RenderFlags::NoAsyncTasks);
    std::vector<PlacementPtr<DrawOp>> ops;
    Push(&ops, HairlineLineDrawOp::Make(proxy, kBlue, Matrix::I(), 1, AAType::None));
    AddOps(context, target, std::move(ops));
  };
  gpuCase.drawCairo = [](cairo_t*) {};
  const auto pixels = RenderGPUCase(scope, gpuCase);
  // Segments of every batch reach the target: rows near the top, the middle and the bottom.
  for (int row : {2, 30, 58}) {
    int covered = 0;
    for (int x = 0; x < 64; ++x) covered += pixels[(row * 64 + x) * 4 + 3] != 0;
    EXPECT_GE(covered, 50) << row;
  }
  EXPECT_EQ(HairlineLineDrawOp::Make(nullptr, kBlue, Matrix::I(), 1, AAType::None), nullptr);
}

// A 4 x 4 texture of distinct opaque texels, rows top first.
std::vector<uint8_t> TexturePixels() {
  std::vector<uint8_t> pixels(4 * 4 * 4);
  for (int i = 0; i < 16; ++i) {
    pixels[i * 4 + 0] = static_cast<uint8_t>(i * 16);
    pixels[i * 4 + 1] = static_cast<uint8_t>(255 - i * 12);
    pixels[i * 4 + 2] = static_cast<uint8_t>((i % 3) * 100);
    pixels[i * 4 + 3] = 255;
  }
  return pixels;
}

// A horizontal hairline under a translation: its coverage factor scales the alpha, and the
// fragment processors see local coordinates (texel rows 16 local units apart).
TEST(HairlineDrawOpTest, CoverageFactorAndLocalCoordinates) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  const auto texels = TexturePixels();
  Path line;
  line.moveTo(2, 8.5f);
  line.lineTo(62, 8.5f);
  const Matrix view = Matrix::MakeTrans(0.3f, 32);
  for (float coverage : {1.0f, 0.5f}) {
    GPUCase gpuCase;
    gpuCase.name = "hairline local coordinates";
    gpuCase.drawGPU = [&](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto proxy = context->proxyProvider()->createGPUHairlineProxy(
          Shape::ApplyMatrix(Shape::MakeFrom(line), view), false, RenderFlags::NoAsyncTasks);
      Matrix uv;
      ASSERT_TRUE(view.invert(&uv));
      auto op = HairlineLineDrawOp::Make(proxy, Color::White(), uv, coverage, AAType::None);
      ASSERT_NE(op, nullptr);
      auto* allocator = context->drawingManager()->getDrawingBuffer()->drawingAllocator();
      op->addColorFP(MakeInAllocator<TextureFragmentProcessor>(
          allocator, MakeRGBATexture(context, 4, 4, texels), Matrix::MakeScale(1.0f / 64)));
      std::vector<PlacementPtr<DrawOp>> ops;
      ops.emplace_back(op.release());
      AddOps(context, target, std::move(ops));
    };
    const auto pixels = RenderGPUCase(scope, gpuCase);
    for (int x : {5, 20, 40, 58}) {
      const int texel = x / 16;  // row 0 of the texture: local y 8.5 of 64
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(pixels[(40 * 64 + x) * 4 + c], texels[texel * 4 + c] * coverage, 2) << x << " " << c;
      }
      EXPECT_EQ(pixels[(38 * 64 + x) * 4 + 3], 0);
    }
  }
}

TEST(PathGeometryProcessorTest, KeysAttributesAndSharedPrograms) {
  BlockAllocator allocator;
  auto wordOf = [](const GeometryProcessor* processor) {
    BytesKey key;
    processor->onComputeProcessorKey(&key);
    return key.size() == 1 ? key.data()[0] : 0xFFFFFFFFu;
  };
  auto fullKey = [](const GeometryProcessor* processor) {
    BytesKey key;
    processor->computeProcessorKey(nullptr, &key);
    return std::vector<uint32_t>(key.data(), key.data() + key.size());
  };
  auto namesOf = [](const GeometryProcessor* processor) {
    std::vector<std::string> names;
    for (const auto& attribute : processor->vertexAttributes()) names.push_back(attribute.name);
    return names;
  };
  auto* positions = MeshGeometryProcessor::Make(&allocator, false, false, false, kBlue, Matrix::I());
  auto* everything = MeshGeometryProcessor::Make(&allocator, true, true, true, kBlue, Matrix::I());
  auto* colours = MeshGeometryProcessor::Make(&allocator, false, true, false, kBlue, Matrix::I());
  EXPECT_EQ(wordOf(positions), 0u);
  EXPECT_EQ(wordOf(everything), 7u);
  EXPECT_EQ(wordOf(colours), 2u);
  EXPECT_EQ(namesOf(positions), (std::vector<std::string>{"aPosition"}));
  EXPECT_EQ(namesOf(everything), (std::vector<std::string>{"aPosition", "aTexCoord", "aColor", "aCoverage"}));
  EXPECT_EQ(VertexBufferLayout(everything->vertexAttributes()).stride, 24u);
  EXPECT_EQ(positions->name(), "MeshGeometryProcessor");

  auto* line =
      HairlineLineGeometryProcessor::Make(&allocator, kBlue, Matrix::I(), Matrix::I(), 1, AAType::Coverage);
  auto* aliasedLine =
      HairlineLineGeometryProcessor::Make(&allocator, kBlue, Matrix::I(), std::nullopt, 1, AAType::None);
  auto* quad =
      HairlineQuadGeometryProcessor::Make(&allocator, kBlue, Matrix::I(), Matrix::I(), 1, AAType::Coverage);
  EXPECT_EQ(wordOf(line), 1u);
  EXPECT_EQ(wordOf(aliasedLine), 0u);
  EXPECT_NE(fullKey(line), fullKey(quad));
  EXPECT_EQ(namesOf(quad), (std::vector<std::string>{"aPosition", "hairQuadEdge"}));
  EXPECT_EQ(quad->name(), "HairlineQuadGeometryProcessor");

  auto* stencilRed = StencilCoverStencilPassGeometryProcessor::Make(&allocator, Matrix::I());
  auto* stencilScaled = StencilCoverStencilPassGeometryProcessor::Make(&allocator, Matrix::MakeScale(3, 2));
  auto* cover = StencilCoverCoverPassGeometryProcessor::Make(&allocator, kBlue, Matrix::I());
  EXPECT_EQ(fullKey(stencilRed), fullKey(stencilScaled));
  EXPECT_NE(fullKey(stencilRed), fullKey(cover));
  EXPECT_EQ(namesOf(stencilRed), (std::vector<std::string>{"aPosition", "aKLM"}));
  EXPECT_EQ(namesOf(cover), (std::vector<std::string>{"aPosition"}));
  for (auto* processor : std::initializer_list<GeometryProcessor*>{
           positions, everything, colours, line, aliasedLine, quad, stencilRed, stencilScaled, cover}) {
    processor->~GeometryProcessor();
  }

  // Stencil-then-cover fills of different colours share both programs.
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* cache = scope.context()->globalCache();
  RenderGPUCase(scope, MakeCase({"star", StarPath(32, 33, 29)}, "stencil", RecordStencilCover));
  const size_t programs = cache->programCount();
  RenderGPUCase(scope, MakeCase({"star", StarPath(20, 30, 19), Matrix::I(), {0.9f, 0.2f, 0.1f, 0.6f}},
                                "stencil", RecordStencilCover));
  EXPECT_EQ(cache->programCount(), programs);
}

struct MeshCase {
  const char* name;
  MeshTopology topology;
  std::vector<Point> positions;
  std::vector<Color> colors;
  std::vector<Point> texCoords;
  std::vector<uint16_t> indices;
};

// The mesh rasterized on the CPU at pixel centres: colours and texture coordinates interpolated
// with barycentric weights, the nearest texel times the colour. Pixels whose centre lies on an
// edge are marked in skip.
std::vector<uint8_t> ReferenceMesh(const MeshCase& mesh, const Color& color, std::vector<bool>* skip) {
  std::vector<uint16_t> order = mesh.indices;
  if (order.empty()) {
    for (size_t i = 0; i < mesh.positions.size(); ++i) order.push_back(static_cast<uint16_t>(i));
  }
  std::vector<std::array<uint16_t, 3>> triangles;
  if (mesh.topology == MeshTopology::Triangles) {
    for (size_t i = 0; i + 2 < order.size(); i += 3)
      triangles.push_back({order[i], order[i + 1], order[i + 2]});
  } else {
    for (size_t i = 0; i + 2 < order.size(); ++i) triangles.push_back({order[i], order[i + 1], order[i + 2]});
  }
  const auto texture = TexturePixels();
  auto weightsAt = [&](float px, float py, float w[3]) -> int {
    for (size_t i = 0; i < triangles.size(); ++i) {
      const auto& t = triangles[i];
      const Point& a = mesh.positions[t[0]];
      const Point& b = mesh.positions[t[1]];
      const Point& c = mesh.positions[t[2]];
      const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      if (area == 0) continue;
      w[0] = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
      w[1] = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
      w[2] = 1 - w[0] - w[1];
      if (w[0] >= 0 && w[1] >= 0 && w[2] >= 0) return static_cast<int>(i);
    }
    return -1;
  };
  std::vector<uint8_t> pixels(64 * 64 * 4, 0);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float px = x + 0.5f;
      const float py = y + 0.5f;
      float w[3];
      const int found = weightsAt(px, py, w);
      // Centres on an edge may go either way: left out of the comparison.
      float ignored[3];
      bool ambiguous = false;
      for (const auto& [dx, dy] : {std::pair{0.02f, 0.0f}, {-0.02f, 0.0f}, {0.0f, 0.02f}, {0.0f, -0.02f}}) {
        ambiguous = ambiguous || weightsAt(px + dx, py + dy, ignored) != found;
      }
      if (ambiguous) {
        (*skip)[static_cast<size_t>(y * 64 + x)] = true;
        continue;
      }
      if (found < 0) continue;
      const auto& t = triangles[static_cast<size_t>(found)];
      float rgba[4] = {color.red * color.alpha, color.green * color.alpha, color.blue * color.alpha,
                       color.alpha};
      if (!mesh.colors.empty()) {
        for (int k = 0; k < 4; ++k) rgba[k] = 0;
        for (int v = 0; v < 3; ++v) {
          const Color& vc = mesh.colors[t[v]];
          // The buffer holds premultiplied bytes.
          const float channels[4] = {vc.red * vc.alpha, vc.green * vc.alpha, vc.blue * vc.alpha, vc.alpha};
          for (int k = 0; k < 4; ++k) rgba[k] += w[v] * std::floor(channels[k] * 255) / 255;
        }
      }
      if (!mesh.texCoords.empty()) {
        const float u =
            w[0] * mesh.texCoords[t[0]].x + w[1] * mesh.texCoords[t[1]].x + w[2] * mesh.texCoords[t[2]].x;
        const float v =
            w[0] * mesh.texCoords[t[0]].y + w[1] * mesh.texCoords[t[1]].y + w[2] * mesh.texCoords[t[2]].y;
        const int tx = std::clamp(static_cast<int>(std::floor(u)), 0, 3);
        const int ty = std::clamp(static_cast<int>(std::floor(v)), 0, 3);
        for (int k = 0; k < 4; ++k) rgba[k] *= texture[(ty * 4 + tx) * 4 + k] / 255.0f;
      }
      for (int k = 0; k < 4; ++k) {
        pixels[(y * 64 + x) * 4 + k] =
            static_cast<uint8_t>(std::lround(std::clamp(rgba[k], 0.0f, 1.0f) * 255));
      }
    }
  }
  return pixels;
}

TEST(MeshDrawOpTest, MeshesMatchABarycentricReference) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  const Color red = {0.9f, 0.1f, 0.1f, 1};
  const Color green = {0.1f, 0.8f, 0.2f, 0.7f};
  const Color blue = {0.1f, 0.2f, 0.9f, 1};
  const Color white = {1, 1, 1, 1};
  const std::vector<Point> strip = {
      {3.3f, 5.2f}, {4.1f, 58.7f}, {31.6f, 2.9f}, {30.2f, 60.4f}, {61.3f, 7.7f}};
  const MeshCase cases[] = {
      {"triangles, one colour",
       MeshTopology::Triangles,
       {{3.3f, 4.1f}, {60.7f, 9.2f}, {20.2f, 57.9f}},
       {},
       {},
       {}},
      {"triangles, vertex colours",
       MeshTopology::Triangles,
       {{3.3f, 4.1f}, {60.7f, 9.2f}, {20.2f, 57.9f}, {44.1f, 33.3f}, {62.2f, 61.1f}, {35.7f, 62.6f}},
       {red, green, blue, blue, red, green},
       {},
       {}},
      {"strip, vertex colours", MeshTopology::TriangleStrip, strip, {red, green, blue, white, red}, {}, {}},
      {"indexed strip",
       MeshTopology::TriangleStrip,
       strip,
       {red, green, blue, white, red},
       {},
       {4, 2, 3, 0, 1}},
      {"indexed triangles, texture coordinates",
       MeshTopology::Triangles,
       strip,
       {white, white, white, white, white},
       {{0.1f, 0.2f}, {0.3f, 3.9f}, {2.1f, 0.1f}, {2.2f, 3.8f}, {3.9f, 0.3f}},
       {0, 1, 2, 2, 1, 3, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    GPUCase gpuCase;
    gpuCase.name = c.name;
    gpuCase.drawGPU = [&c, blue](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto mesh = Mesh::MakeCopy(
          c.topology, static_cast<int>(c.positions.size()), c.positions.data(),
          c.colors.empty() ? nullptr : c.colors.data(), c.texCoords.empty() ? nullptr : c.texCoords.data(),
          static_cast<int>(c.indices.size()), c.indices.empty() ? nullptr : c.indices.data());
      ASSERT_NE(mesh, nullptr);
      auto proxy = context->proxyProvider()->createGPUMeshProxy(mesh, 0, nullptr);
      auto op = MeshDrawOp::Make(proxy, Premultiplied(blue), Matrix::I());
      ASSERT_NE(op, nullptr);
      EXPECT_FALSE(op->hasCoverage());
      EXPECT_EQ(op->aaType(), AAType::None);
      if (!c.texCoords.empty()) {
        auto* allocator = context->drawingManager()->getDrawingBuffer()->drawingAllocator();
        op->addColorFP(MakeInAllocator<TextureFragmentProcessor>(
            allocator, MakeRGBATexture(context, 4, 4, TexturePixels()), Matrix::MakeScale(0.25f)));
      }
      std::vector<PlacementPtr<DrawOp>> ops;
      ops.emplace_back(op.release());
      AddOps(context, target, std::move(ops));
    };
    const auto gpu = RenderGPUCase(scope, gpuCase);
    std::vector<bool> skip(64 * 64, false);
    const auto reference = ReferenceMesh(c, blue, &skip);
    ASSERT_EQ(gpu.size(), reference.size());
    int worst = 0;
    for (size_t i = 0; i < gpu.size(); ++i) {
      if (!skip[i / 4]) worst = std::max(worst, std::abs(gpu[i] - reference[i]));
    }
    EXPECT_LE(worst, 3) << c.name;
  }
}

TEST(GeometryProxyTest, ResultsAreFoundAgainByKeyInALaterFrame) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto* provider = context->proxyProvider();
  Path big;
  big.addOval(Rect::MakeLTRB(10.5f, 20.2f, 400.1f, 300));
  Path small;
  small.addOval(Rect::MakeLTRB(10.5f, 20.2f, 30.1f, 40));
  const Rect clip = Rect::MakeWH(500, 500);
  auto drawingBufferIsEmpty = [&] { return context->drawingManager()->getDrawingBuffer()->isEmpty(); };

  for (bool triangles : {true, false}) {
    auto shape = Shape::MakeFrom(triangles ? big : small);
    auto first = provider->createGPUShapeProxy(shape, AAType::Coverage, clip, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->drawingMatrix, Matrix::MakeTrans(9, 19));
    auto aliased = provider->createGPUShapeProxy(shape, AAType::None, clip, 0);
    EXPECT_EQ(aliased->drawingMatrix, Matrix::MakeTrans(10, 20));
    if (!triangles) {
      // Bounds (10.5, 20.2, 30.1, 40): 21 x 20 pixels, one more on every side when anti-aliased.
      EXPECT_EQ(aliased->texture->width(), 21);
      EXPECT_EQ(aliased->texture->height(), 20);
      EXPECT_EQ(first->texture->width(), 23);
      EXPECT_EQ(first->texture->height(), 22);
    }
    context->flushAndSubmit(true);
    // Large shapes become triangles, small ones masks; the other proxy stays empty.
    EXPECT_EQ(first->triangles->resource() != nullptr, triangles);
    EXPECT_EQ(first->texture->resource() != nullptr, !triangles);
    first = nullptr;

    ASSERT_TRUE(drawingBufferIsEmpty());
    auto again = provider->createGPUShapeProxy(shape, AAType::Coverage, clip, 0);
    EXPECT_TRUE(drawingBufferIsEmpty());
    ASSERT_NE(again, nullptr);
    if (triangles) {
      ASSERT_NE(again->triangles, nullptr);
      EXPECT_NE(again->triangles->resource(), nullptr);
    } else {
      ASSERT_NE(again->texture, nullptr);
      EXPECT_NE(again->texture->resource(), nullptr);
    }
    // Multisampling shares the key of coverage anti-aliasing.
    EXPECT_NE(provider->createGPUShapeProxy(shape, AAType::MSAA, clip, 0), nullptr);
    EXPECT_TRUE(drawingBufferIsEmpty());
  }

  // Translations are not part of a shape's key, but where the shape lies within its pixels is:
  // a quarter-pixel shift makes new geometry, a whole-pixel one finds the old.
  auto device = [&](float dx) { return Shape::ApplyMatrix(Shape::MakeFrom(big), Matrix::MakeTrans(dx, 0)); };
  auto hairlineAt = [&](float dx) { return provider->createGPUHairlineProxy(device(dx), false, 0); };
  auto quarter = provider->createGPUShapeProxy(device(0.25f), AAType::Coverage, clip, 0);
  auto quarterHairline = hairlineAt(0.25f);
  context->flushAndSubmit(true);
  quarter = nullptr;
  quarterHairline = nullptr;
  auto threeQuarters = provider->createGPUShapeProxy(device(0.75f), AAType::Coverage, clip, 0);
  EXPECT_EQ(threeQuarters->triangles->resource(), nullptr);
  EXPECT_EQ(hairlineAt(0.75f)->quadVertexBuffer->resource(), nullptr);
  EXPECT_FALSE(drawingBufferIsEmpty());
  context->flushAndSubmit(true);
  auto shifted = provider->createGPUShapeProxy(device(3.25f), AAType::Coverage, clip, 0);
  EXPECT_NE(shifted->triangles->resource(), nullptr);
  EXPECT_EQ(shifted->drawingMatrix, Matrix::MakeTrans(12, 19));
  EXPECT_NE(hairlineAt(3.25f)->quadVertexBuffer->resource(), nullptr);
  EXPECT_TRUE(drawingBufferIsEmpty());

  // Inverse fills are keyed by their clip.
  auto inverse = Shape::MakeFrom(WithFill(small, PathFillType::InverseWinding));
  auto inside = provider->createGPUShapeProxy(inverse, AAType::Coverage, Rect::MakeWH(64, 64), 0);
  context->flushAndSubmit(true);
  auto same = provider->createGPUShapeProxy(inverse, AAType::Coverage, Rect::MakeWH(64, 64), 0);
  EXPECT_TRUE(drawingBufferIsEmpty());
  auto other = provider->createGPUShapeProxy(inverse, AAType::Coverage, Rect::MakeWH(80, 64), 0);
  EXPECT_FALSE(drawingBufferIsEmpty());
  context->flushAndSubmit(true);

  // Hairlines (with and without caps), stencil paths and meshes.
  auto shape = Shape::MakeFrom(Curves());
  auto hairline = provider->createGPUHairlineProxy(shape, false, 0);
  auto capped = provider->createGPUHairlineProxy(shape, true, 0);
  auto stencil = provider->createStencilCoverPathProxy(shape, 0);
  const Point positions[3] = {{0, 0}, {10, 0}, {0, 10}};
  const uint16_t indices[3] = {0, 1, 2};
  auto mesh = Mesh::MakeCopy(MeshTopology::Triangles, 3, positions, nullptr, nullptr, 3, indices);
  auto unindexed = Mesh::MakeCopy(MeshTopology::Triangles, 3, positions);
  auto meshProxy = provider->createGPUMeshProxy(mesh, 0, nullptr);
  EXPECT_EQ(provider->createGPUMeshProxy(unindexed, 0, nullptr)->indexBuffer, nullptr);
  context->flushAndSubmit(true);
  ASSERT_NE(hairline->quadVertexBuffer->resource(), nullptr);
  EXPECT_NE(capped->quadVertexBuffer, hairline->quadVertexBuffer);
  hairline = nullptr;
  capped = nullptr;
  stencil = nullptr;
  meshProxy = nullptr;
  auto hairlineAgain = provider->createGPUHairlineProxy(shape, false, 0);
  auto stencilAgain = provider->createStencilCoverPathProxy(shape, 0);
  auto meshAgain = provider->createGPUMeshProxy(mesh, 0, nullptr);
  EXPECT_TRUE(drawingBufferIsEmpty());
  EXPECT_NE(hairlineAgain->quadVertexBuffer->resource(), nullptr);
  EXPECT_NE(stencilAgain->vertexBuffer->resource(), nullptr);
  EXPECT_NE(meshAgain->getVertexBuffer(), nullptr);
  EXPECT_NE(meshAgain->getIndexBuffer(), nullptr);
  EXPECT_EQ(provider->createGPUShapeProxy(nullptr, AAType::None, clip, 0), nullptr);
  EXPECT_EQ(provider->createGPUMeshProxy(nullptr, 0, nullptr), nullptr);
}

TEST(GeometryProxyTest, MeshVerticesAreWrittenWithPackedPremultipliedColours) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  const Point positions[2] = {{1, 2}, {3, 4}};
  const Point texCoords[2] = {{5, 6}, {7, 8}};
  const Color colors[2] = {{1, 0, 0, 0.5f}, {0, 1, 0, 1}};
  struct Case {
    const Color* colors;
    const Point* texCoords;
    size_t stride;
  } cases[] = {{nullptr, nullptr, 8}, {colors, nullptr, 12}, {colors, texCoords, 20}};
  for (const auto& c : cases) {
    auto mesh = Mesh::MakeCopy(MeshTopology::Triangles, 2, positions, c.colors, c.texCoords);
    auto proxy = context->proxyProvider()->createGPUMeshProxy(mesh, 0, nullptr);
    context->flushAndSubmit(true);
    auto buffer = proxy->getVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->size(), c.stride * 2);
    EXPECT_EQ(proxy->vertexCount(), 2);
    EXPECT_EQ(proxy->meshInfo().hasColors, c.colors != nullptr);
    EXPECT_EQ(proxy->meshInfo().hasTexCoords, c.texCoords != nullptr);
  }
  EXPECT_EQ(Mesh::MakeCopy(MeshTopology::Triangles, 0, positions), nullptr);
  const uint16_t outOfRange[3] = {0, 1, 2};
  EXPECT_EQ(Mesh::MakeCopy(MeshTopology::Triangles, 2, positions, nullptr, nullptr, 3, outOfRange), nullptr);
}

}  // namespace
}  // namespace vexa
