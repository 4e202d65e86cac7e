#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/mesh.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/gpu/atlas_text_draw_op.h"
#include "vexa/src/gpu/atlas_text_geometry_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/ops_recorder.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/rect_batch_draw_op.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"

namespace vexa {
namespace {

constexpr int kTexels = 8;

// Opaque texels of distinct colours, RGBA rows.
std::vector<uint8_t> TexelColors() {
  std::vector<uint8_t> pixels(kTexels * kTexels * 4);
  for (int i = 0; i < kTexels * kTexels; ++i) {
    pixels[i * 4 + 0] = static_cast<uint8_t>((i * 37) % 256);
    pixels[i * 4 + 1] = static_cast<uint8_t>(255 - (i * 23) % 256);
    pixels[i * 4 + 2] = static_cast<uint8_t>((i % 5) * 60);
    pixels[i * 4 + 3] = 255;
  }
  return pixels;
}

Bitmap MakeBitmap(const std::vector<uint8_t>& pixels, int size, bool alphaOnly) {
  Bitmap bitmap(size, size, alphaOnly, false);
  auto* memory = static_cast<uint8_t*>(bitmap.lockPixels());
  const size_t bytesPerPixel = alphaOnly ? 1 : 4;
  for (int y = 0; y < size; ++y) {
    std::memcpy(memory + y * bitmap.info().rowBytes(), pixels.data() + y * size * bytesPerPixel,
                size * bytesPerPixel);
  }
  bitmap.unlockPixels();
  return bitmap;
}

// The same texels as a cairo image surface (premultiplied ARGB words).
cairo_surface_t* CairoTexels(const std::vector<uint8_t>& pixels) {
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTexels, kTexels);
  cairo_surface_flush(surface);
  auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kTexels; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < kTexels; ++x) {
      const uint8_t* p = &pixels[(y * kTexels + x) * 4];
      row[x] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

struct ImageRow {
  std::string name;
  Rect src;
  Rect dst;
  Matrix matrix;
  SrcRectConstraint constraint = SrcRectConstraint::Fast;
  float alpha = 1;
};

TEST(RenderContextImageTest, ImagesThroughTheRecorderMatchCairoPatterns) {
  const auto texels = TexelColors();
  auto image = Image::MakeFrom(MakeBitmap(texels, kTexels, false));
  ASSERT_NE(image, nullptr);
  const Rect whole = Rect::MakeWH(kTexels, kTexels);
  Matrix scaled = Matrix::MakeScale(6.5f);
  scaled.postTranslate(3.25f, 4.25f);
  Matrix turned;
  turned.setRotate(30, 32, 32);
  turned.preTranslate(16.25f, 12.25f);
  turned.preScale(4, 4);
  const std::vector<ImageRow> rows = {
      {"whole image scaled", whole, whole, scaled},
      {"whole image turned", whole, whole, turned},
      {"translucent", whole, whole, scaled, SrcRectConstraint::Fast, 0.5f},
      {"part onto a rectangle", Rect::MakeLTRB(2, 1, 6, 7), Rect::MakeLTRB(10, 6, 54, 60), Matrix::I()},
      {"strict part", Rect::MakeLTRB(3, 2, 5, 6), Rect::MakeLTRB(8.25f, 8.25f, 56.25f, 56.25f), Matrix::I(),
       SrcRectConstraint::Strict},
  };
  for (const auto& row : rows) {
    GPUCase gpuCase;
    gpuCase.name = "image " + row.name;
    gpuCase.edgeTolerance = 255;
    gpuCase.edgeBand = 1;
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      RenderContext backend(target, 0, true, nullptr, nullptr);
      Paint paint;
      paint.setColor({0.3f, 0.6f, 0.2f, row.alpha});
      const SamplingOptions nearest = {FilterMode::Nearest, MipmapMode::None};
      if (row.src == whole && row.dst == whole) {
        backend.drawImage(image, nearest, row.matrix, ClipStack(), paint);
      } else {
        backend.drawImageRect(image, row.src, row.dst, nearest, row.matrix, ClipStack(), paint,
                              row.constraint, nullptr);
      }
      backend.flush();
    };
    gpuCase.drawCairo = [&](cairo_t* cr) {
      auto* surface = CairoTexels(texels);
      cairo_save(cr);
      SetCairoMatrix(cr, row.matrix);
      cairo_rectangle(cr, row.dst.left, row.dst.top, row.dst.width(), row.dst.height());
      cairo_clip(cr);
      cairo_translate(cr, row.dst.left, row.dst.top);
      cairo_scale(cr, row.dst.width() / row.src.width(), row.dst.height() / row.src.height());
      // Sampling stays inside the source rectangle: its texels padded outward.
      auto* part = cairo_surface_create_for_rectangle(surface, row.src.left, row.src.top, row.src.width(),
                                                      row.src.height());
      cairo_set_source_surface(cr, part, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
      cairo_paint_with_alpha(cr, row.alpha);
      cairo_restore(cr);
      cairo_surface_destroy(part);
      cairo_surface_destroy(surface);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

TEST(RenderContextImageTest, ImageShadersMatchCairoPatterns) {
  const auto texels = TexelColors();
  auto image = Image::MakeFrom(MakeBitmap(texels, kTexels, false));
  ASSERT_NE(image, nullptr);
  struct Row {
    const char* name;
    TileMode tileMode;
    cairo_extend_t extend;
    Matrix matrix;
  };
  Matrix scaled = Matrix::MakeScale(3.25f);
  scaled.postTranslate(5.125f, 7.125f);
  const Row rows[] = {
      {"repeat", TileMode::Repeat, CAIRO_EXTEND_REPEAT, scaled},
      {"mirror", TileMode::Mirror, CAIRO_EXTEND_REFLECT, scaled},
      {"clamp", TileMode::Clamp, CAIRO_EXTEND_PAD, scaled},
  };
  const SamplingOptions nearest = {FilterMode::Nearest, MipmapMode::None};
  for (const auto& row : rows) {
    GPUCase gpuCase;
    gpuCase.name = std::string("image shader ") + row.name;
    gpuCase.edgeBand = 1;
    gpuCase.edgeTolerance = 255;
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      RenderContext backend(target, 0, true, nullptr, nullptr);
      Paint paint;
      // The shader's own matrix places the image; the draw's matrix is the identity.
      paint.setShader(
          ImageShader::Make(image, row.tileMode, row.tileMode, nearest)->makeWithMatrix(row.matrix));
      RRect rRect;
      rRect.setRectXY(Rect::MakeLTRB(2.5f, 3.5f, 61.5f, 40.5f), 6, 6);
      backend.drawRRect(rRect, Matrix::I(), ClipStack(), paint, nullptr);
      backend.drawRect(Rect::MakeLTRB(2, 44, 62, 62), Matrix::I(), ClipStack(), paint, nullptr);
      backend.flush();
    };
    gpuCase.drawCairo = [&](cairo_t* cr) {
      auto* surface = CairoTexels(texels);
      auto* pattern = cairo_pattern_create_for_surface(surface);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
      cairo_pattern_set_extend(pattern, row.extend);
      cairo_matrix_t m;
      cairo_matrix_init(&m, row.matrix.getScaleX(), row.matrix.getSkewY(), row.matrix.getSkewX(),
                        row.matrix.getScaleY(), row.matrix.getTranslateX(), row.matrix.getTranslateY());
      cairo_matrix_invert(&m);
      cairo_pattern_set_matrix(pattern, &m);
      cairo_set_source(cr, pattern);
      cairo_new_sub_path(cr);
      const double r = 6;
      cairo_arc(cr, 2.5 + r, 3.5 + r, r, std::numbers::pi, 1.5 * std::numbers::pi);
      cairo_arc(cr, 61.5 - r, 3.5 + r, r, 1.5 * std::numbers::pi, 2 * std::numbers::pi);
      cairo_arc(cr, 61.5 - r, 40.5 - r, r, 0, 0.5 * std::numbers::pi);
      cairo_arc(cr, 2.5 + r, 40.5 - r, r, 0.5 * std::numbers::pi, std::numbers::pi);
      cairo_close_path(cr);
      cairo_rectangle(cr, 2, 44, 60, 18);
      cairo_fill(cr);
      cairo_pattern_destroy(pattern);
      cairo_surface_destroy(surface);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

// A mesh with texture coordinates painted by an image shader: every triangle maps the image
// affinely, as cairo does when the pattern's matrix is that triangle's map.
TEST(RenderContextImageTest, TexturedMeshesMatchCairoPerTriangle) {
  const auto texels = TexelColors();
  auto image = Image::MakeFrom(MakeBitmap(texels, kTexels, false));
  ASSERT_NE(image, nullptr);
  const std::vector<Point> positions = {{3.5f, 4.25f}, {60.25f, 7.5f}, {6.75f, 58.5f}, {57.5f, 61.25f}};
  const std::vector<Point> texCoords = {{0.1f, 0.2f}, {7.9f, 0.3f}, {0.2f, 7.7f}, {6.1f, 7.9f}};
  const std::vector<uint16_t> indices = {0, 1, 2, 1, 3, 2};
  auto mesh = Mesh::MakeCopy(MeshTopology::Triangles, 4, positions.data(), nullptr, texCoords.data(), 6,
                             indices.data());
  ASSERT_NE(mesh, nullptr);
  const SamplingOptions nearest = {FilterMode::Nearest, MipmapMode::None};
  GPUCase gpuCase;
  gpuCase.name = "textured mesh";
  gpuCase.edgeBand = 1;
  gpuCase.edgeTolerance = 255;
  gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    RenderContext backend(target, 0, true, nullptr, nullptr);
    Paint paint;
    paint.setShader(ImageShader::Make(image, TileMode::Clamp, TileMode::Clamp, nearest));
    backend.drawMesh(mesh, Matrix::I(), ClipStack(), paint);
    backend.flush();
  };
  gpuCase.drawCairo = [&](cairo_t* cr) {
    auto* surface = CairoTexels(texels);
    for (size_t t = 0; t < indices.size(); t += 3) {
      const Point* p[3];
      const Point* u[3];
      for (int k = 0; k < 3; ++k) {
        p[k] = &positions[indices[t + k]];
        u[k] = &texCoords[indices[t + k]];
      }
      // The affine map from texture coordinates to positions.
      cairo_matrix_t fromTex;
      cairo_matrix_t toTex;
      cairo_matrix_init(&fromTex, p[1]->x - p[0]->x, p[1]->y - p[0]->y, p[2]->x - p[0]->x, p[2]->y - p[0]->y,
                        p[0]->x, p[0]->y);
      cairo_matrix_init(&toTex, u[1]->x - u[0]->x, u[1]->y - u[0]->y, u[2]->x - u[0]->x, u[2]->y - u[0]->y,
                        u[0]->x, u[0]->y);
      // Positions -> barycentric frame -> texture coordinates.
      cairo_matrix_t positionToTex;
      cairo_matrix_invert(&fromTex);
      cairo_matrix_multiply(&positionToTex, &fromTex, &toTex);
      auto* pattern = cairo_pattern_create_for_surface(surface);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
      cairo_pattern_set_matrix(pattern, &positionToTex);
      cairo_set_source(cr, pattern);
      cairo_move_to(cr, p[0]->x, p[0]->y);
      cairo_line_to(cr, p[1]->x, p[1]->y);
      cairo_line_to(cr, p[2]->x, p[2]->y);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_pattern_destroy(pattern);
    }
    cairo_surface_destroy(surface);
  };
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

TEST(RenderContextImageTest, ImageRectanglesBatchByImageSamplingAndConstraint) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto target = RenderTargetProxy::Make(scope.context(), 64, 64);
  ASSERT_NE(target, nullptr);
  auto image = Image::MakeFrom(MakeBitmap(TexelColors(), kTexels, false));
  auto other = Image::MakeFrom(MakeBitmap(TexelColors(), kTexels, false));
  RenderContext backend(target, 0, true, nullptr, nullptr);
  const ClipStack clip;
  const SamplingOptions linear = {};
  const SamplingOptions nearest = {FilterMode::Nearest, MipmapMode::None};
  const Rect src = Rect::MakeLTRB(1, 1, 5, 5);
  Paint paint;
  for (int i = 0; i < 3; ++i) {
    backend.drawImageRect(image, src, Rect::MakeXYWH(i * 20.0f, 0, 16, 16), linear, Matrix::I(), clip, paint,
                          SrcRectConstraint::Fast, nullptr);
  }
  auto* recorder = backend.opsRecorder().get();
  EXPECT_EQ(recorder->pendingType(), PendingOpType::Image);
  EXPECT_EQ(recorder->pendingCount(), 3u);
  // Another sampling, another constraint or another image starts a new batch.
  backend.drawImageRect(image, src, Rect::MakeXYWH(0, 20, 16, 16), nearest, Matrix::I(), clip, paint,
                        SrcRectConstraint::Fast, nullptr);
  EXPECT_EQ(recorder->pendingCount(), 1u);
  backend.drawImageRect(image, src, Rect::MakeXYWH(20, 20, 16, 16), nearest, Matrix::I(), clip, paint,
                        SrcRectConstraint::Strict, nullptr);
  EXPECT_EQ(recorder->pendingCount(), 1u);
  backend.drawImage(other, nearest, Matrix::I(), clip, paint);
  EXPECT_EQ(recorder->pendingCount(), 1u);
  ASSERT_EQ(recorder->ops().size(), 3u);
  auto* first = dynamic_cast<const RectBatchDrawOp*>(recorder->ops()[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->rectCount(), 3u);
  EXPECT_FALSE(first->hasSubset());
  auto* strict = dynamic_cast<const RectBatchDrawOp*>(recorder->ops()[2].get());
  ASSERT_NE(strict, nullptr);
  EXPECT_TRUE(strict->hasSubset());
  backend.flush();
  scope.context()->flushAndSubmit(true);
}

// An alpha-only atlas of two glyph-like cells and a colour atlas of texels.
struct Atlases {
  std::shared_ptr<TextureProxy> alpha;
  std::shared_ptr<TextureProxy> color;
};

std::vector<uint8_t> AlphaCells() {
  std::vector<uint8_t> alpha(kTexels * kTexels, 0);
  for (int y = 0; y < kTexels; ++y) {
    for (int x = 0; x < kTexels; ++x) {
      // Left cell: a bar; right cell: a ramp.
      if (x < 4) alpha[y * kTexels + x] = (x == 1 || x == 2) ? 255 : 0;
      if (x >= 4) alpha[y * kTexels + x] = static_cast<uint8_t>(y * 32 + (x - 4) * 8);
    }
  }
  return alpha;
}

Atlases MakeAtlases(Context* context) {
  Atlases atlases;
  atlases.alpha =
      context->proxyProvider()->createTextureProxy(MakeBitmap(AlphaCells(), kTexels, true).makeBuffer());
  atlases.color =
      context->proxyProvider()->createTextureProxy(MakeBitmap(TexelColors(), kTexels, false).makeBuffer());
  return atlases;
}

TEST(RenderContextImageTest, GlyphQuadsSampleTheirAtlasCells) {
  const Color tint = {0.9f, 0.3f, 0.1f, 1};
  const Color other = {0.1f, 0.2f, 0.8f, 0.5f};
  struct Quad {
    Rect cell;
    float x, y;
    Color color;
  };
  // Quads drawn at 4 x scale so every atlas pixel covers 4 x 4 device pixels (nearest sampling).
  const std::vector<Quad> quads = {{Rect::MakeLTRB(0, 0, 4, 8), 4, 4, tint},
                                   {Rect::MakeLTRB(4, 0, 8, 8), 24, 4, tint},
                                   {Rect::MakeLTRB(0, 0, 4, 8), 44, 4, other},
                                   {Rect::MakeLTRB(4, 0, 8, 8), 4, 36, other}};
  const SamplingOptions nearest = {FilterMode::Nearest, MipmapMode::None};
  for (const bool colourAtlas : {false, true}) {
    GPUCase gpuCase;
    gpuCase.name = colourAtlas ? "colour glyph quads" : "alpha glyph quads";
    gpuCase.drawGPU = [&](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto atlases = MakeAtlases(context);
      RenderContext backend(target, 0, true, nullptr, nullptr);
      auto* recorder = backend.opsRecorder().get();
      const ClipStack clip;
      for (const auto& quad : quads) {
        Matrix matrix = Matrix::MakeScale(4);
        matrix.postTranslate(quad.x - quad.cell.left * 4, quad.y);
        Paint paint;
        paint.setColor(quad.color);
        recorder->fillGlyphQuad(colourAtlas ? atlases.color : atlases.alpha, quad.cell, nearest, matrix, clip,
                                paint);
      }
      EXPECT_EQ(recorder->pendingType(), PendingOpType::Atlas);
      EXPECT_EQ(recorder->pendingCount(), quads.size());
      backend.flush();
    };
    gpuCase.drawCairo = [&](cairo_t* cr) {
      const auto alpha = AlphaCells();
      const auto texels = TexelColors();
      for (const auto& quad : quads) {
        for (int ty = static_cast<int>(quad.cell.top); ty < quad.cell.bottom; ++ty) {
          for (int tx = static_cast<int>(quad.cell.left); tx < quad.cell.right; ++tx) {
            const double x = quad.x + (tx - quad.cell.left) * 4;
            const double y = quad.y + ty * 4;
            if (colourAtlas) {
              // A colour atlas gives its own colour and alpha; the quad's colour does not apply.
              const uint8_t* p = &texels[(ty * kTexels + tx) * 4];
              cairo_set_source_rgba(cr, p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0);
            } else {
              const double a = alpha[ty * kTexels + tx] / 255.0;
              cairo_set_source_rgba(cr, quad.color.red, quad.color.green, quad.color.blue,
                                    quad.color.alpha * a);
            }
            cairo_rectangle(cr, x, y, 4, 4);
            cairo_fill(cr);
          }
        }
      }
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

TEST(RenderContextImageTest, AtlasTextOpsAndProcessors) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto atlases = MakeAtlases(context);
  auto* allocator = context->drawingAllocator();
  // Before the flush the atlas has no texture: no processor can be made.
  EXPECT_EQ(AtlasTextGeometryProcessor::Make(allocator, atlases.alpha, AAType::Coverage, std::nullopt, {}),
            nullptr);
  EXPECT_EQ(AtlasTextDrawOp::Make(context, nullptr, 0, atlases.alpha, {}), nullptr);
  auto zeroWide = std::make_shared<TextureProxy>(0, 8, PixelFormat::ALPHA_8, false, ImageOrigin::TopLeft);
  auto* generator = RectsVertexGenerator::MakeFrom(allocator, Rect::MakeWH(4, 4), AAType::None);
  EXPECT_EQ(AtlasTextDrawOp::Make(context, generator, 0, zeroWide, {}), nullptr);
  // One plain quad: a strip without indices; one anti-aliased quad or several: indexed.
  generator = RectsVertexGenerator::MakeFrom(allocator, Rect::MakeWH(4, 4), AAType::None);
  auto single = AtlasTextDrawOp::Make(context, generator, 0, atlases.alpha, {});
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->type(), 3u);
  EXPECT_FALSE(single->hasIndexBuffer());
  generator = RectsVertexGenerator::MakeFrom(allocator, Rect::MakeWH(4, 4), AAType::Coverage);
  auto smooth = AtlasTextDrawOp::Make(context, generator, 0, atlases.alpha, {});
  ASSERT_NE(smooth, nullptr);
  EXPECT_TRUE(smooth->hasIndexBuffer());
  single = nullptr;
  smooth = nullptr;
  context->flushAndSubmit(true);

  // Once uploaded: attributes and keys by anti-aliasing, common colour and atlas kind.
  struct Row {
    bool alphaAtlas;
    AAType aaType;
    std::optional<Color> color;
    std::vector<std::string> attributes;
    size_t stride;
  };
  const Row rows[] = {
      {true, AAType::Coverage, std::nullopt, {"aPosition", "inCoverage", "maskCoord", "inColor"}, 24},
      {false, AAType::None, Color{1, 0, 0, 1}, {"aPosition", "maskCoord"}, 16},
  };
  std::vector<std::vector<uint8_t>> keys;
  for (const auto& row : rows) {
    auto* processor = AtlasTextGeometryProcessor::Make(
        context->drawingAllocator(), row.alphaAtlas ? atlases.alpha : atlases.color, row.aaType, row.color,
        {FilterMode::Nearest, MipmapMode::None});
    ASSERT_NE(processor, nullptr);
    PlacementPtr<GeometryProcessor> owned(processor);
    EXPECT_EQ(processor->name(), "AtlasTextGeometryProcessor");
    std::vector<std::string> names;
    size_t stride = 0;
    for (const auto& attribute : processor->vertexAttributes()) {
      names.push_back(attribute.name);
      stride += VertexFormatSize(attribute.format);
    }
    EXPECT_EQ(names, row.attributes);
    EXPECT_EQ(stride, row.stride);
    EXPECT_EQ(processor->textureSamplerCount(), 1u);
    EXPECT_NE(processor->textureAt(0), nullptr);
    EXPECT_EQ(processor->samplerStateAt(3).minFilterMode, FilterMode::Nearest);
    BytesKey key;
    processor->onComputeProcessorKey(&key);
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key.data()[0], row.alphaAtlas ? 5u : 2u);
  }
}

}  // namespace
}  // namespace vexa
