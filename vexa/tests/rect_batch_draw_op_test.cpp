#include "vexa/src/gpu/rect_batch_draw_op.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/ops_render_task.h"
#include "vexa/src/gpu/quad.h"
#include "vexa/src/gpu/quad_per_edge_aa_geometry_processor.h"
#include "vexa/src/gpu/rects_vertex_generator.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/round_stroke_rect_geometry_processor.h"
#include "vexa/src/gpu/texture_effect.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"

namespace vexa {
namespace {

Matrix Rotation(float degrees, float px = 0, float py = 0) {
  Matrix m;
  m.setRotate(degrees, px, py);
  return m;
}

Matrix Skew(float kx, float ky) {
  Matrix m;
  m.setSkew(kx, ky);
  return m;
}

struct TestRect {
  Rect rect;
  Color color;
  Matrix matrix = Matrix::I();
  std::optional<Rect> uvRect;
};

struct BatchSpec {
  std::vector<TestRect> rects;
  AAType aaType = AAType::Coverage;
  // Width (0 for a hairline) and join when stroked.
  std::optional<Stroke> stroke;
};

template <typename T>
T* Place(BlockAllocator* allocator, const T& value) {
  return new (allocator->allocate(sizeof(T))) T(value);
}

// A generator over the batch, its records placed in the allocator.
RectsVertexGenerator* MakeGenerator(BlockAllocator* allocator, const BatchSpec& spec,
                                    RectSubsetMode subsetMode = RectSubsetMode::None,
                                    const std::vector<Rect>& subsetRects = {}) {
  std::vector<RectRecord*> records;
  std::vector<Rect*> uvRects;
  std::vector<Rect*> subsets;
  std::vector<Stroke*> strokes;
  for (const auto& rect : spec.rects) {
    records.push_back(Place(allocator, RectRecord{rect.rect, rect.matrix, rect.color}));
    if (rect.uvRect) uvRects.push_back(Place(allocator, *rect.uvRect));
    if (spec.stroke) strokes.push_back(Place(allocator, *spec.stroke));
  }
  for (const auto& subset : subsetRects) subsets.push_back(Place(allocator, subset));
  const bool hasUV = !uvRects.empty();
  return RectsVertexGenerator::MakeFrom(allocator, &records, &uvRects, &subsets, spec.aaType, hasUV,
                                        subsetMode, &strokes, nullptr);
}

void RecordBatch(Context* context, const std::shared_ptr<RenderTargetProxy>& target, const BatchSpec& spec,
                 FragmentProcessor* colorProcessor = nullptr,
                 RectSubsetMode subsetMode = RectSubsetMode::None, const std::vector<Rect>& subsets = {}) {
  auto* allocator = context->drawingManager()->getDrawingBuffer()->drawingAllocator();
  auto op = RectBatchDrawOp::Make(context, MakeGenerator(allocator, spec, subsetMode, subsets), 0);
  ASSERT_NE(op, nullptr);
  if (colorProcessor != nullptr) op->addColorFP(colorProcessor);
  std::vector<PlacementPtr<DrawOp>> ops;
  ops.emplace_back(op.release());
  OpsRenderTask::Add(context, target, std::move(ops), Color::Transparent());
}

void DrawCairoBatch(cairo_t* cr, const BatchSpec& spec) {
  for (const auto& rect : spec.rects) {
    cairo_save(cr);
    SetCairoMatrix(cr, rect.matrix);
    cairo_rectangle(cr, rect.rect.left, rect.rect.top, rect.rect.width(), rect.rect.height());
    cairo_restore(cr);
    cairo_set_source_rgba(cr, rect.color.red, rect.color.green, rect.color.blue, rect.color.alpha);
    if (!spec.stroke) {
      cairo_fill(cr);
      continue;
    }
    const auto join = spec.stroke->join;
    cairo_set_line_join(cr, join == LineJoin::Miter   ? CAIRO_LINE_JOIN_MITER
                            : join == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                                                      : CAIRO_LINE_JOIN_BEVEL);
    cairo_set_miter_limit(cr, 10);
    // Hairlines are one device pixel wide.
    cairo_set_line_width(cr, spec.stroke->width > 0 ? spec.stroke->width : 1);
    cairo_stroke(cr);
  }
}

GPUCase BatchCase(const std::string& name, const BatchSpec& spec, int sampleCount = 1) {
  GPUCase gpuCase;
  gpuCase.name = name;
  gpuCase.sampleCount = sampleCount;
  gpuCase.drawGPU = [spec](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    RecordBatch(context, target, spec);
  };
  gpuCase.drawCairo = [spec](cairo_t* cr) { DrawCairoBatch(cr, spec); };
  return gpuCase;
}

const Color kBlue = {0.1f, 0.3f, 0.9f, 1};
const Color kTranslucentRed = {0.9f, 0.2f, 0.1f, 0.6f};

TEST(RectBatchDrawOpTest, FillsMatchCairo) {
  const Matrix rotation = Rotation(30, 32, 32);
  const GPUCase cases[] = {
      BatchCase("aliased integer fill", {{{Rect::MakeLTRB(8, 10, 40, 50), kBlue}}, AAType::None}),
      BatchCase("coverage fractional fill", {{{Rect::MakeLTRB(8.25f, 10.5f, 40.75f, 50.4f), kBlue}}}),
      BatchCase("coverage translucent fill", {{{Rect::MakeLTRB(4.5f, 4.5f, 60, 30.3f), kTranslucentRed}}}),
      // Centred on pixel centres: the two-pixel ramp of a thin side stays inside one pixel.
      BatchCase("coverage sub-pixel wide fill", {{{Rect::MakeLTRB(10.375f, 8, 10.625f, 56), kBlue},
                                                  {Rect::MakeLTRB(20, 30.3f, 50, 30.7f), kBlue}}}),
      BatchCase("coverage rotated fill", {{{Rect::MakeLTRB(16, 16, 48, 48), kBlue, rotation}}}),
      BatchCase("coverage scaled fill",
                {{{Rect::MakeLTRB(2, 3, 20.3f, 12), kBlue, Matrix::MakeScale(2.5f, 3)}}}),
      BatchCase("per-vertex colours", {{{Rect::MakeLTRB(2, 2, 30, 30), kBlue},
                                        {Rect::MakeLTRB(34.5f, 2, 62, 30), kTranslucentRed},
                                        {Rect::MakeLTRB(2, 34, 62, 62.5f), {0.2f, 0.8f, 0.3f, 0.8f}}}}),
      BatchCase("aliased per-vertex colours",
                {{{Rect::MakeLTRB(2, 2, 30, 30), kBlue}, {Rect::MakeLTRB(34, 2, 62, 30), kTranslucentRed}},
                 AAType::None}),
  };
  for (const auto& gpuCase : cases) EXPECT_TRUE(CheckGPUCase(gpuCase)) << gpuCase.name;
}

TEST(RectBatchDrawOpTest, StrokesMatchCairo) {
  struct Row {
    const char* name;
    float width;
    LineJoin join;
    AAType aaType;
    Rect rect;
  };
  const Rect integer = Rect::MakeLTRB(12, 14, 50, 46);
  const Rect half = Rect::MakeLTRB(12.5f, 14.5f, 50.5f, 46.5f);
  const Row rows[] = {
      {"miter", 6, LineJoin::Miter, AAType::Coverage, integer},
      {"bevel", 6, LineJoin::Bevel, AAType::Coverage, Rect::MakeLTRB(12.3f, 14, 50, 46.6f)},
      // Straight outer edges through pixel centres, where the ramp's first-order distance is
      // exact; the hole's corners on pixel corners.
      {"round", 8.5f, LineJoin::Round, AAType::Coverage, Rect::MakeLTRB(12.75f, 14.75f, 51.25f, 47.25f)},
      {"aliased miter", 4, LineJoin::Miter, AAType::None, integer},
      {"hairline", 0, LineJoin::Miter, AAType::Coverage, half},
      {"aliased hairline", 0, LineJoin::Miter, AAType::None, half},
      {"one pixel", 1, LineJoin::Miter, AAType::Coverage, half},
      {"sub-pixel", 0.5f, LineJoin::Miter, AAType::Coverage, half},
      {"wider than the rectangle", 30, LineJoin::Miter, AAType::Coverage, Rect::MakeLTRB(24, 24, 40, 36)},
      {"round wider than the rectangle", 24, LineJoin::Round, AAType::Coverage,
       Rect::MakeLTRB(24.5f, 24.5f, 40.5f, 36.5f)},
  };
  for (const auto& row : rows) {
    BatchSpec spec{{{row.rect, kBlue}}, row.aaType, Stroke(row.width, LineCap::Butt, row.join)};
    EXPECT_TRUE(CheckGPUCase(BatchCase(row.name, spec))) << row.name;
  }
}

TEST(RectBatchDrawOpTest, MultisampledFillsAndStrokesMatchCairo) {
  const GPUCase cases[] = {
      BatchCase("msaa fill", {{{Rect::MakeLTRB(8, 10, 40, 50), kBlue}}, AAType::MSAA}, 4),
      BatchCase("msaa miter stroke",
                {{{Rect::MakeLTRB(12, 14, 50, 46), kTranslucentRed}}, AAType::MSAA, Stroke(4)}, 4),
      BatchCase("msaa batch",
                {{{Rect::MakeLTRB(2, 2, 30, 30), kBlue}, {Rect::MakeLTRB(34, 34, 60, 60), kTranslucentRed}},
                 AAType::MSAA},
                4),
  };
  for (const auto& gpuCase : cases) EXPECT_TRUE(CheckGPUCase(gpuCase)) << gpuCase.name;
}

// Without anti-aliasing a round-joined stroke covers exactly the pixels whose centres it holds,
// as cairo's aliased rendering does; no edge passes through a pixel centre here.
TEST(RectBatchDrawOpTest, AliasedRoundStrokesMatchAliasedCairo) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  const BatchSpec specs[] = {
      {{{Rect::MakeLTRB(12.6f, 14.6f, 51.4f, 47.4f), kBlue}},
       AAType::None,
       Stroke(8, LineCap::Butt, LineJoin::Round)},
      {{{Rect::MakeLTRB(24.6f, 24.6f, 40.3f, 36.3f), kTranslucentRed}},
       AAType::None,
       Stroke(23, LineCap::Butt, LineJoin::Round)},
  };
  for (const auto& spec : specs) {
    const auto gpuCase = BatchCase("aliased round", spec);
    const auto gpu = RenderGPUCase(scope, gpuCase);
    const auto cairo = RenderCairoCase(gpuCase, CAIRO_ANTIALIAS_NONE);
    ASSERT_EQ(gpu.size(), cairo.size());
    int worst = 0;
    for (size_t i = 0; i < gpu.size(); ++i) worst = std::max(worst, std::abs(gpu[i] - cairo[i]));
    EXPECT_LE(worst, 2);
  }
}

// A 4 x 4 texture drawn through the batch's local coordinates, per vertex and through the
// inverse view matrix.
TEST(RectBatchDrawOpTest, LocalCoordinatesSampleTheTexture) {
  std::vector<uint8_t> pixels(4 * 4 * 4);
  for (int i = 0; i < 16; ++i) {
    pixels[i * 4 + 0] = static_cast<uint8_t>(i * 16);
    pixels[i * 4 + 1] = static_cast<uint8_t>(255 - i * 12);
    pixels[i * 4 + 2] = static_cast<uint8_t>((i % 3) * 100);
    pixels[i * 4 + 3] = 255;
  }
  struct Row {
    const char* name;
    TestRect rect;
  };
  const Row rows[] = {
      {"per-vertex local coordinates",
       {Rect::MakeLTRB(8, 8, 56, 40), Color::White(), Matrix::I(), Rect::MakeLTRB(0, 0, 4, 4)}},
      {"view matrix local coordinates",
       {Rect::MakeLTRB(0, 0, 4, 4), Color::White(),
        Matrix::Concat(Matrix::MakeTrans(8, 16), Matrix::MakeScale(12, 8))}},
  };
  for (const auto& row : rows) {
    GPUCase gpuCase;
    gpuCase.name = row.name;
    const TestRect rect = row.rect;
    gpuCase.drawGPU = [&pixels, rect](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto* allocator = context->drawingManager()->getDrawingBuffer()->drawingAllocator();
      auto texture = MakeRGBATexture(context, 4, 4, pixels);
      auto* processor =
          MakeInAllocator<TextureFragmentProcessor>(allocator, texture, Matrix::MakeScale(0.25f));
      RecordBatch(context, target, {{rect}, AAType::None}, processor);
    };
    gpuCase.drawCairo = [&pixels, rect](cairo_t* cr) {
      auto* image = CairoImage(pixels, 4, 4);
      const Rect& uv = rect.uvRect ? *rect.uvRect : rect.rect;
      cairo_save(cr);
      SetCairoMatrix(cr, rect.matrix);
      cairo_rectangle(cr, rect.rect.left, rect.rect.top, rect.rect.width(), rect.rect.height());
      cairo_translate(cr, rect.rect.left, rect.rect.top);
      cairo_scale(cr, rect.rect.width() / uv.width(), rect.rect.height() / uv.height());
      cairo_set_source_surface(cr, image, -uv.left, -uv.top);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_fill(cr);
      cairo_restore(cr);
      cairo_surface_destroy(image);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << row.name;
  }
}

// A 4 x 4 texture drawn over 48 x 48 pixels with its sampling clamped to the middle two columns:
// exact subsets and subsets rounded out to whole texels clamp alike.
TEST(RectBatchDrawOpTest, SubsetsClampTheTextureSampling) {
  std::vector<uint8_t> pixels(4 * 4 * 4);
  for (int i = 0; i < 16; ++i) {
    pixels[i * 4 + 0] = static_cast<uint8_t>((i % 4) * 80);
    pixels[i * 4 + 1] = static_cast<uint8_t>((i / 4) * 80);
    pixels[i * 4 + 2] = static_cast<uint8_t>(200 - (i % 4) * 60);
    pixels[i * 4 + 3] = 255;
  }
  // What the clamp leaves: columns 0 and 1 show column 1, columns 2 and 3 show column 2.
  std::vector<uint8_t> expected = pixels;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int source = x < 2 ? 1 : 2;
      std::memcpy(&expected[(y * 4 + x) * 4], &pixels[(y * 4 + source) * 4], 4);
    }
  }
  struct Row {
    const char* name;
    RectSubsetMode mode;
    Rect subset;
  };
  const Row rows[] = {
      {"exact subset", RectSubsetMode::Exact, Rect::MakeLTRB(1, 0, 3, 4)},
      {"pixel-snapped subset", RectSubsetMode::PixelSnapped, Rect::MakeLTRB(1.3f, 0, 2.6f, 4)},
  };
  const TestRect rect{Rect::MakeLTRB(8, 8, 56, 56), Color::White(), Matrix::I(), Rect::MakeLTRB(0, 0, 4, 4)};
  for (const auto& row : rows) {
    GPUCase gpuCase;
    gpuCase.name = row.name;
    gpuCase.drawGPU = [&pixels, &rect, row](Context* context,
                                            const std::shared_ptr<RenderTargetProxy>& target) {
      auto* allocator = context->drawingManager()->getDrawingBuffer()->drawingAllocator();
      auto texture = MakeRGBATexture(context, 4, 4, pixels);
      auto proxy =
          std::make_shared<FixedTextureProxy>(std::make_shared<TextureView>(texture, ImageOrigin::TopLeft));
      TextureSamplingArgs sampling;
      sampling.minFilterMode = sampling.magFilterMode = FilterMode::Nearest;
      sampling.constraint = 0;
      auto* effect = TextureEffect::Make(allocator, proxy, sampling);
      RecordBatch(context, target, {{rect}, AAType::None}, effect, row.mode, {row.subset});
    };
    gpuCase.drawCairo = [&expected, &rect](cairo_t* cr) {
      auto* image = CairoImage(expected, 4, 4);
      cairo_rectangle(cr, rect.rect.left, rect.rect.top, rect.rect.width(), rect.rect.height());
      cairo_translate(cr, rect.rect.left, rect.rect.top);
      cairo_scale(cr, rect.rect.width() / 4, rect.rect.height() / 4);
      cairo_set_source_surface(cr, image, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_fill(cr);
      cairo_surface_destroy(image);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << row.name;
  }
}

TEST(RectBatchDrawOpTest, ClearOnlyTaskClearsTheTarget) {
  GPUCase gpuCase;
  gpuCase.name = "clear only";
  gpuCase.drawGPU = [](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    OpsRenderTask::Add(context, target, {}, Color{0.2f, 0.4f, 0.6f, 1});
  };
  gpuCase.drawCairo = [](cairo_t* cr) {
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 1);
    cairo_paint(cr);
  };
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

// The floats of a generator's vertices.
std::vector<float> WriteAll(const RectsVertexGenerator& generator) {
  std::vector<float> vertices(generator.vertexFloatCount());
  generator.writeVertices(vertices.data());
  return vertices;
}

TEST(RectsVertexGeneratorTest, ClassesAndCountsFollowTheBatch) {
  struct Row {
    const char* name;
    AAType aaType;
    std::optional<LineJoin> join;
    bool hasUV;
    bool twoColors;
    size_t verticesPerRect;
    size_t floatsPerVertex;
  };
  const Row rows[] = {
      {"fill", AAType::None, std::nullopt, false, false, 4, 2},
      {"fill, uv and colour", AAType::None, std::nullopt, true, true, 4, 5},
      {"coverage fill", AAType::Coverage, std::nullopt, false, false, 8, 3},
      {"miter", AAType::None, LineJoin::Miter, false, false, 8, 2},
      {"bevel", AAType::MSAA, LineJoin::Bevel, false, true, 12, 3},
      {"coverage miter", AAType::Coverage, LineJoin::Miter, false, false, 16, 3},
      {"coverage bevel", AAType::Coverage, LineJoin::Bevel, true, false, 24, 5},
      {"coverage round", AAType::Coverage, LineJoin::Round, false, true, 24, 8},
      {"multisampled round", AAType::MSAA, LineJoin::Round, false, false, 20, 4},
  };
  for (const auto& row : rows) {
    BlockAllocator allocator(4096);
    BatchSpec spec;
    spec.aaType = row.aaType;
    if (row.join) spec.stroke = Stroke(4, LineCap::Butt, *row.join);
    for (int i = 0; i < 2; ++i) {
      TestRect rect{Rect::MakeLTRB(0, 0, 10, 10), i == 1 && row.twoColors ? kTranslucentRed : kBlue};
      if (row.hasUV) rect.uvRect = Rect::MakeLTRB(0, 0, 1, 1);
      spec.rects.push_back(rect);
    }
    PlacementPtr<RectsVertexGenerator> generator(MakeGenerator(&allocator, spec));
    ASSERT_NE(generator, nullptr) << row.name;
    EXPECT_EQ(generator->verticesPerRect(), row.verticesPerRect) << row.name;
    EXPECT_EQ(generator->floatsPerVertex(), row.floatsPerVertex) << row.name;
    EXPECT_EQ(generator->hasColor(), row.twoColors) << row.name;
    EXPECT_EQ(generator->vertexFloatCount(), 2 * row.verticesPerRect * row.floatsPerVertex) << row.name;
    EXPECT_EQ(WriteAll(*generator).size(), generator->vertexFloatCount());
  }
}

TEST(RectsVertexGeneratorTest, ColoursAlphaOnlyDifferenceAndSingleRecords) {
  BlockAllocator allocator(4096);
  BatchSpec one{{{Rect::MakeLTRB(0, 0, 10, 10), kTranslucentRed}}};
  PlacementPtr<RectsVertexGenerator> single(MakeGenerator(&allocator, one));
  EXPECT_FALSE(single->hasColor());
  Color alphaOnly = kBlue;
  alphaOnly.alpha = 0.5f;
  BatchSpec two{{{Rect::MakeLTRB(0, 0, 10, 10), kBlue}, {Rect::MakeLTRB(0, 0, 10, 10), alphaOnly}}};
  PlacementPtr<RectsVertexGenerator> pair(MakeGenerator(&allocator, two));
  EXPECT_TRUE(pair->hasColor());
  EXPECT_EQ(RectsVertexGenerator::MakeFrom(&allocator, Rect::MakeLTRB(5, 0, 5, 10), AAType::None), nullptr);
}

// Per-vertex colours are premultiplied and converted into the destination colour space, here
// linear sRGB, before packing; the op's common colour goes the same way.
TEST(RectsVertexGeneratorTest, ColoursAreConvertedIntoTheDestinationSpace) {
  BlockAllocator allocator(4096);
  const Color first = {0.5f, 0.2f, 1, 1};
  const Color second = {0.8f, 0.6f, 0.1f, 1};
  std::vector<RectRecord*> records = {
      Place(&allocator, RectRecord{Rect::MakeLTRB(0, 0, 4, 4), Matrix::I(), first}),
      Place(&allocator, RectRecord{Rect::MakeLTRB(0, 0, 4, 4), Matrix::I(), second})};
  std::vector<Rect*> none;
  std::vector<Rect*> noSubsets;
  PlacementPtr<RectsVertexGenerator> generator(
      RectsVertexGenerator::MakeFrom(&allocator, &records, &none, &noSubsets, AAType::None, false,
                                     RectSubsetMode::None, nullptr, ColorSpace::MakeSRGBLinear()));
  ASSERT_TRUE(generator->hasColor());
  auto v = WriteAll(*generator);
  auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
  const Color* colors[] = {&first, &second};
  for (int record = 0; record < 2; ++record) {
    uint32_t packed = 0;
    std::memcpy(&packed, &v[(record * 4) * 3 + 2], 4);
    const float channels[] = {colors[record]->red, colors[record]->green, colors[record]->blue};
    for (int channel = 0; channel < 3; ++channel) {
      const int expected = static_cast<int>(linear(channels[channel]) * 255);
      EXPECT_NEAR(static_cast<int>((packed >> (8 * channel)) & 0xFF), expected, 1) << record << channel;
    }
    EXPECT_EQ(packed >> 24, 255u);
  }
  const Color common = PremultiplyAndConvert({0.5f, 0.2f, 1, 0.5f}, ColorSpace::MakeSRGBLinear());
  EXPECT_NEAR(common.red, linear(0.5f) * 0.5f, 1e-3);
  EXPECT_NEAR(common.alpha, 0.5f, 1e-6);
  EXPECT_EQ(PremultiplyAndConvert({0.5f, 0.2f, 1, 0.5f}, nullptr).red, 0.25f);
}

TEST(RectsVertexGeneratorTest, ThinCoverageFillAndPixelSnappedSubset) {
  BlockAllocator allocator(4096);
  // 0.25 wide, 10 high: the inner quad collapses onto the centre line with coverage 0.25, the
  // outer quad is two pixels wide.
  BatchSpec thin{{{Rect::MakeLTRB(10, 0, 10.25f, 10), kBlue}}};
  PlacementPtr<RectsVertexGenerator> generator(MakeGenerator(&allocator, thin));
  auto v = WriteAll(*generator);
  ASSERT_EQ(v.size(), 8u * 3);
  EXPECT_FLOAT_EQ(v[0], 10.125f);
  EXPECT_FLOAT_EQ(v[2], 0.25f);
  EXPECT_FLOAT_EQ(v[4 * 3 + 2], 0.0f);
  EXPECT_FLOAT_EQ(v[3 * 3] - v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[7 * 3] - v[4 * 3], 2.0f);

  BatchSpec subset{{{Rect::MakeLTRB(0, 0, 10, 10), kBlue}}, AAType::None};
  PlacementPtr<RectsVertexGenerator> snapped(MakeGenerator(&allocator, subset, RectSubsetMode::PixelSnapped,
                                                           {Rect::MakeLTRB(0.3f, 0.3f, 10.6f, 10.6f)}));
  auto s = WriteAll(*snapped);
  ASSERT_EQ(s.size(), 4u * 6);
  for (int vertex = 0; vertex < 4; ++vertex) {
    EXPECT_FLOAT_EQ(s[vertex * 6 + 2], 0.5f);
    EXPECT_FLOAT_EQ(s[vertex * 6 + 3], 0.5f);
    EXPECT_FLOAT_EQ(s[vertex * 6 + 4], 10.5f);
    EXPECT_FLOAT_EQ(s[vertex * 6 + 5], 10.5f);
  }
}

TEST(RectsVertexGeneratorTest, HairlineHalfWidthFollowsTheScale) {
  BlockAllocator allocator(4096);
  for (auto aaType : {AAType::Coverage, AAType::None}) {
    BatchSpec spec{{{Rect::MakeLTRB(0, 0, 10, 10), kBlue, Matrix::MakeScale(2)}}, aaType, Stroke(0)};
    PlacementPtr<RectsVertexGenerator> generator(MakeGenerator(&allocator, spec));
    auto v = WriteAll(*generator);
    // The inner edge of the stroke, mapped by the scale: 0.25 local units in, 0.5 pixels.
    const size_t floats = generator->floatsPerVertex();
    // Outermost and innermost rings: the coverage ramps reach half a pixel beyond the edges.
    const size_t innerRing = aaType == AAType::Coverage ? 12 : 4;
    const float extra = aaType == AAType::Coverage ? 0.5f : 0.0f;
    EXPECT_FLOAT_EQ(v[0], -0.5f - extra) << static_cast<int>(aaType);
    EXPECT_FLOAT_EQ(v[innerRing * floats], 0.5f + extra) << static_cast<int>(aaType);
  }
}

TEST(QuadTest, RectanglesColoursAndTransforms) {
  auto quad = Quad::MakeFrom(Rect::MakeLTRB(0, 0, 10, 20));
  EXPECT_TRUE(quad.isRect());
  EXPECT_EQ(quad.point(1).y, 20);
  EXPECT_EQ(quad.point(2).x, 10);
  const Matrix rotation = Rotation(30);
  EXPECT_TRUE(Quad::MakeFrom(Rect::MakeLTRB(0, 0, 10, 20), &rotation).isRect());
  const Matrix skew = Skew(0.5f, 0);
  EXPECT_FALSE(Quad::MakeFrom(Rect::MakeLTRB(0, 0, 10, 20), &skew).isRect());
  quad.transform(skew);
  quad.transform(Matrix::I());
  EXPECT_FALSE(quad.isRect());

  const uint32_t packed = ToPackedRGBA({1, 0.5f, 0, 0.5f});
  uint8_t bytes[4];
  std::memcpy(bytes, &packed, 4);
  EXPECT_EQ(bytes[0], 127);
  EXPECT_EQ(bytes[1], 63);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 127);
  EXPECT_EQ(ToPackedRGBA({1.5f, 0, 0, 1}) & 0xFF, 255u);
}

TEST(RectGeometryProcessorTest, KeysAndAttributesFollowTheDraw) {
  BlockAllocator allocator(4096);
  const Matrix perspective = [] {
    Matrix m;
    m.setAll(1, 0, 0, 0, 1, 0, 0.001f, 0, 1);
    return m;
  }();
  struct Row {
    AAType aaType;
    bool color;
    std::optional<Matrix> uvMatrix;
    bool subset;
    uint32_t word;
    std::vector<std::string> attributes;
  };
  const Row rows[] = {
      {AAType::None, true, Matrix::I(), false, 6, {"aPosition"}},
      {AAType::Coverage,
       false,
       std::nullopt,
       true,
       9,
       {"aPosition", "inCoverage", "uvCoord", "inColor", "texSubset"}},
      {AAType::None, false, Matrix::I(), true, 28, {"aPosition", "inColor", "texSubset"}},
      {AAType::Coverage, true, Matrix::I(), true, 31, {"aPosition", "inCoverage", "texSubset"}},
  };
  for (const auto& row : rows) {
    PlacementPtr<GeometryProcessor> processor(QuadPerEdgeAAGeometryProcessor::Make(
        &allocator, 64, 64, row.aaType, row.color ? std::optional<Color>(kBlue) : std::nullopt, row.uvMatrix,
        row.subset));
    BytesKey key;
    processor->onComputeProcessorKey(&key);
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key.data()[0], row.word);
    std::vector<std::string> names;
    for (const auto& attribute : processor->vertexAttributes()) names.push_back(attribute.name);
    EXPECT_EQ(names, row.attributes) << row.word;
  }
  PlacementPtr<GeometryProcessor> round(
      RoundStrokeRectGeometryProcessor::Make(&allocator, AAType::Coverage, std::nullopt, std::nullopt));
  std::vector<std::string> names;
  for (const auto& attribute : round->vertexAttributes()) names.push_back(attribute.name);
  EXPECT_EQ(names, (std::vector<std::string>{"inPosition", "inCoverage", "inEllipseOffset", "inEllipseRadii",
                                             "inUVCoord", "inColor"}));
  PlacementPtr<GeometryProcessor> plain(
      RoundStrokeRectGeometryProcessor::Make(&allocator, AAType::None, kBlue, Matrix::I()));
  BytesKey key;
  plain->onComputeProcessorKey(&key);
  EXPECT_EQ(key.data()[0], 6u);
  EXPECT_EQ(plain->vertexAttributes().size(), 2u);
  PlacementPtr<GeometryProcessor> projected(
      RoundStrokeRectGeometryProcessor::Make(&allocator, AAType::None, kBlue, perspective));
  EXPECT_TRUE(projected->hasPerspectiveLocalCoords());
  EXPECT_FALSE(plain->hasPerspectiveLocalCoords());
}

TEST(RectBatchDrawOpTest, IndexBuffersAndCommonValues) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  struct Row {
    const char* name;
    BatchSpec spec;
    bool indexBuffer;
    uint32_t indicesPerRect;
  };
  const Rect r = Rect::MakeLTRB(0, 0, 10, 10);
  const Row rows[] = {
      {"one aliased fill", {{{r, kBlue}}, AAType::None}, false, 6},
      {"one coverage fill", {{{r, kBlue}}}, true, 30},
      {"two aliased fills", {{{r, kBlue}, {r, kBlue}}, AAType::None}, true, 6},
      {"aliased miter", {{{r, kBlue}}, AAType::None, Stroke(2)}, true, 24},
      {"coverage round",
       {{{r, kBlue}}, AAType::Coverage, Stroke(2, LineCap::Butt, LineJoin::Round)},
       true,
       96},
      {"aliased round", {{{r, kBlue}}, AAType::None, Stroke(2, LineCap::Butt, LineJoin::Round)}, true, 72},
      {"coverage bevel",
       {{{r, kBlue}}, AAType::Coverage, Stroke(2, LineCap::Butt, LineJoin::Bevel)},
       true,
       108},
  };
  auto* allocator = context->drawingManager()->getDrawingBuffer()->drawingAllocator();
  for (const auto& row : rows) {
    auto op = RectBatchDrawOp::Make(context, MakeGenerator(allocator, row.spec), 0);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->hasIndexBuffer(), row.indexBuffer) << row.name;
    EXPECT_EQ(op->indicesPerRect(), row.indicesPerRect) << row.name;
    EXPECT_TRUE(op->commonColor().has_value()) << row.name;
    EXPECT_TRUE(op->uvMatrix().has_value()) << row.name;
  }
  BatchSpec varied{{{r, kBlue}, {r, kTranslucentRed, Matrix::I(), r}}};
  auto op = RectBatchDrawOp::Make(context, MakeGenerator(allocator, varied), 0);
  EXPECT_FALSE(op->commonColor().has_value());
  EXPECT_FALSE(op->uvMatrix().has_value());
  EXPECT_EQ(RectBatchDrawOp::Make(context, nullptr, 0), nullptr);
  RectStrokeStyle unknown{3, true};
  EXPECT_EQ(context->globalCache()->getRectIndexBuffer(true, &unknown), nullptr);
  context->flushAndSubmit();
}

}  // namespace
}  // namespace vexa
