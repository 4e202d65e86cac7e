#include "vexa/src/core/surface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/font.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/opengl/gl_texture.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/surface_readback.h"
#include "vexa/src/gpu/texture_proxy_image.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/draw_log.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/letters_typeface.h"

namespace vexa {
namespace {

constexpr int kSize = 16;
const Color kRed = {1, 0, 0, 1};
const Color kBlue = {0, 0, 1, 1};
using Pixel = std::array<uint8_t, 4>;

// Premultiplied RGBA rows of a render target, top row first.
std::vector<uint8_t> ReadTarget(Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
  auto readback = SurfaceReadback::Record(
      target, Rect::MakeWH(static_cast<float>(target->width()), static_cast<float>(target->height())));
  if (readback == nullptr || readback->status(context) == ReadbackStatus::Failed) return {};
  const auto* pixels = static_cast<const uint8_t*>(readback->lockPixels(context));
  if (pixels == nullptr) return {};
  std::vector<uint8_t> result(pixels, pixels + readback->info().rowBytes() * target->height());
  readback->unlockPixels(context);
  return result;
}

// A snapshot's pixels: through the read-back path when its texture is a render target, else
// straight from its GL texture once the work before it has run.
std::vector<uint8_t> ReadImage(ScopedTestContext& scope, const std::shared_ptr<Image>& image) {
  auto* textureImage = dynamic_cast<TextureProxyImage*>(image.get());
  if (textureImage == nullptr) return {};
  const auto& proxy = textureImage->textureProxy();
  if (auto target = proxy->asRenderTargetProxy()) return ReadTarget(scope.context(), target);
  scope.context()->flushAndSubmit(true);
  auto view = proxy->getTextureView();
  if (view == nullptr) return {};
  return ReadPixelsDirect(scope, view->getTexture().get());
}

std::vector<uint8_t> Filled(int width, int height, const Pixel& pixel) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
  return pixels;
}

CanvasPaint PaintOf(const Color& color, PaintStyle style = PaintStyle::Fill) {
  CanvasPaint paint;
  paint.paint.setColor(color);
  paint.style = style;
  return paint;
}

std::shared_ptr<Picture> BluePicture() {
  RecordingContext recorder;
  Canvas canvas(&recorder);
  canvas.drawRect(Rect::MakeXYWH(2, 2, 4, 4), PaintOf(kBlue));
  return recorder.finishRecordingAsPicture();
}

// Every way of changing a surface's content through its canvas.
struct EntryPoint {
  std::string name;
  std::function<void(Canvas*)> draw;
};

std::vector<EntryPoint> EntryPoints() {
  const auto rect = Rect::MakeXYWH(2, 2, 8, 8);
  Path path;
  path.moveTo(1, 1);
  path.lineTo(12, 3);
  path.lineTo(5, 12);
  path.close();
  auto image = TestImage::Make(4, 4);
  return {
      {"clear", [](Canvas* c) { c->clear(kBlue); }},
      {"drawColor", [](Canvas* c) { c->drawColor(kBlue); }},
      {"drawPaint", [](Canvas* c) { c->drawPaint(PaintOf(kBlue)); }},
      {"drawLine", [](Canvas* c) { c->drawLine(1, 1, 12, 12, PaintOf(kBlue, PaintStyle::Stroke)); }},
      {"drawRect", [rect](Canvas* c) { c->drawRect(rect, PaintOf(kBlue)); }},
      {"drawRectStroked", [rect](Canvas* c) { c->drawRect(rect, PaintOf(kBlue, PaintStyle::Stroke)); }},
      {"drawRectClipped",
       [rect](Canvas* c) {
         c->clipRect(Rect::MakeXYWH(0, 0, 4, 4));
         c->drawRect(rect, PaintOf(kBlue));
       }},
      {"drawOval", [rect](Canvas* c) { c->drawOval(rect, PaintOf(kBlue)); }},
      {"drawCircle", [](Canvas* c) { c->drawCircle(8, 8, 5, PaintOf(kBlue)); }},
      {"drawRRect",
       [rect](Canvas* c) {
         RRect rRect;
         rRect.setRectXY(rect, 2, 2);
         c->drawRRect(rRect, PaintOf(kBlue));
       }},
      {"drawPath", [path](Canvas* c) { c->drawPath(path, PaintOf(kBlue)); }},
      {"drawShape", [path](Canvas* c) { c->drawShape(Shape::MakeFrom(path), PaintOf(kBlue)); }},
      {"drawImage", [image](Canvas* c) { c->drawImage(image, 3, 3); }},
      {"drawImageRect",
       [image](Canvas* c) { c->drawImageRect(image, Rect::MakeWH(4, 4), Rect::MakeXYWH(0, 0, 12, 12)); }},
      {"drawTextBlob",
       [](Canvas* c) {
         c->drawTextBlob(TextBlob::MakeFrom("ab", Font(LettersTypeface::Make(), 10)), 1, 12, PaintOf(kBlue));
       }},
      {"drawPicture", [](Canvas* c) { c->drawPicture(BluePicture()); }},
      {"drawPictureWithPaint",
       [](Canvas* c) {
         auto paint = PaintOf({1, 1, 1, 0.5f});
         c->drawPicture(BluePicture(), nullptr, &paint);
       }},
      {"layerRestore",
       [rect](Canvas* c) {
         c->saveLayerAlpha(0.5f);
         c->drawRect(rect, PaintOf(kBlue));
         c->restore();
       }},
      {"layerRestoreOffscreen",
       [rect](Canvas* c) {
         c->saveLayerAlpha(0.5f);
         c->drawRect(rect, PaintOf(kBlue));
         c->drawRect(Rect::MakeXYWH(4, 4, 8, 8), PaintOf(kRed));
         c->restore();
       }},
  };
}

TEST(SurfaceTest, HeldSnapshotKeepsItsPixelsThroughEveryEntryPoint) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  const auto red = Filled(kSize, kSize, {255, 0, 0, 255});
  for (const auto& entry : EntryPoints()) {
    SCOPED_TRACE(entry.name);
    auto surface = Surface::MakeFrom(context, kSize, kSize);
    ASSERT_NE(surface, nullptr);
    auto* canvas = surface->getCanvas();
    canvas->clear(kRed);
    auto snapshot = surface->makeImageSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(surface->makeImageSnapshot(), snapshot);
    const auto oldTarget = surface->renderContext()->renderTarget();
    canvas->save();
    entry.draw(canvas);
    canvas->restore();
    // The draw released the snapshot and moved the surface onto a copy of its target.
    EXPECT_NE(surface->renderContext()->renderTarget(), oldTarget);
    auto next = surface->makeImageSnapshot();
    EXPECT_NE(next, snapshot);
    EXPECT_EQ(ReadImage(scope, snapshot), red);
  }
}

TEST(SurfaceTest, CopyOnWriteCarriesTheContentOverOnlyWhenNeeded) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  struct Case {
    std::string name;
    bool holdSnapshot;
    std::function<void(Canvas*)> draw;
    // Pixels (2, 2) and (12, 12) afterwards.
    Pixel inside;
    Pixel outside;
    bool copies;
  };
  const Pixel red = {255, 0, 0, 255};
  const Pixel blue = {0, 0, 255, 255};
  const std::vector<Case> cases = {
      {"held, partial draw keeps the old content around it", true,
       [](Canvas* c) { c->drawRect(Rect::MakeXYWH(0, 0, 8, 8), PaintOf(kBlue)); }, blue, red, true},
      {"held, opaque fill of everything", true, [](Canvas* c) { c->drawPaint(PaintOf(kBlue)); }, blue, blue,
       true},
      {"dropped, drawing stays in the same target", false,
       [](Canvas* c) { c->drawRect(Rect::MakeXYWH(0, 0, 8, 8), PaintOf(kBlue)); }, blue, red, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto surface = Surface::MakeFrom(context, kSize, kSize);
    ASSERT_NE(surface, nullptr);
    surface->getCanvas()->clear(kRed);
    auto snapshot = surface->makeImageSnapshot();
    if (!row.holdSnapshot) snapshot = nullptr;
    const auto oldTarget = surface->renderContext()->renderTarget();
    row.draw(surface->getCanvas());
    EXPECT_EQ(surface->renderContext()->renderTarget() != oldTarget, row.copies);
    surface->renderContext()->flush();
    const auto pixels = ReadTarget(context, surface->renderContext()->renderTarget());
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize * 4));
    const auto at = [&](int x, int y) {
      const auto* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
      return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(2, 2), row.inside);
    EXPECT_EQ(at(12, 12), row.outside);
  }
}

TEST(SurfaceTest, NewSurfacesAndTheirAccessors) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(Surface::MakeFrom(nullptr, kSize, kSize), nullptr);
  EXPECT_EQ(Surface::Make(context, kSize, kSize, ColorType::RGBAHalfFloat), nullptr);
  EXPECT_EQ(Surface::MakeFrom(context, 0, kSize), nullptr);
  auto surface = Surface::MakeFrom(context, 20, 10, false, 1, false, 5);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->width(), 20);
  EXPECT_EQ(surface->height(), 10);
  EXPECT_EQ(surface->origin(), 0);
  EXPECT_EQ(surface->renderFlags(), 5u);
  EXPECT_EQ(surface->getContext(), context);
  EXPECT_EQ(surface->getCanvas(), surface->getCanvas());
  EXPECT_EQ(surface->getCanvas()->getSurface(), surface.get());
  // A new surface starts cleared: a pass is open before the first draw, and flushing twice
  // reports it once.
  EXPECT_TRUE(surface->renderContext()->flush());
  EXPECT_FALSE(surface->renderContext()->flush());
  std::vector<uint8_t> pixels(20 * 10 * 4, 0x5a);
  EXPECT_TRUE(surface->readPixels(ImageInfo::Make(20, 10, ColorType::RGBA8888, AlphaType::Premultiplied),
                                  pixels.data()));
  EXPECT_EQ(pixels, std::vector<uint8_t>(20 * 10 * 4, 0));
}

TEST(SurfaceTest, AlphaOnlySurfacesKeepCoverage) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto surface = Surface::MakeFrom(context, 8, 4, true);
  ASSERT_NE(surface, nullptr);
  surface->getCanvas()->drawRect(Rect::MakeXYWH(0, 0, 4, 4), PaintOf({0.2f, 0.9f, 0.4f, 0.5f}));
  std::vector<uint8_t> alpha(8 * 4, 7);
  ASSERT_TRUE(
      surface->readPixels(ImageInfo::Make(8, 4, ColorType::Alpha8, AlphaType::Premultiplied), alpha.data()));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      EXPECT_NEAR(alpha[y * 8 + x], x < 4 ? 128 : 0, 1);
    }
  }
}

TEST(SurfaceTest, ReadPixelsPlacesTheOverlapAndRejectsBadRects) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  constexpr int kWidth = 100;
  constexpr int kHeight = 4;
  auto surface = Surface::MakeFrom(context, kWidth, kHeight);
  ASSERT_NE(surface, nullptr);
  // Column x gets red = x.
  for (int x = 0; x < kWidth; ++x) {
    surface->getCanvas()->drawRect(Rect::MakeXYWH(static_cast<float>(x), 0, 1, kHeight),
                                   PaintOf({static_cast<float>(x) / 255, 0, 0, 1}));
  }
  struct Case {
    int srcX;
    int srcY;
    bool copied;
    int firstColumn;  // destination column of the first copied pixel
    int firstRed;     // its red
  };
  const std::vector<Case> cases = {{0, 0, true, 0, 0},     {-10, 0, true, 10, 0}, {10, 0, true, 0, 10},
                                   {-10, -2, true, 10, 0}, {100, 0, false, 0, 0}, {0, 4, false, 0, 0},
                                   {-100, 0, false, 0, 0}, {95, 3, true, 0, 95}};
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.srcX << ", " << row.srcY);
    std::vector<uint8_t> dst(kWidth * kHeight * 4, 7);
    const auto info = ImageInfo::Make(kWidth, kHeight, ColorType::RGBA8888, AlphaType::Premultiplied);
    ASSERT_EQ(surface->readPixels(info, dst.data(), row.srcX, row.srcY), row.copied);
    if (!row.copied) {
      EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 7));
      continue;
    }
    const int firstRow = std::max(0, -row.srcY);
    const auto* p = &dst[(static_cast<size_t>(firstRow) * kWidth + row.firstColumn) * 4];
    EXPECT_EQ((Pixel{p[0], p[1], p[2], p[3]}), (Pixel{static_cast<uint8_t>(row.firstRed), 0, 0, 255}));
    if (row.firstColumn > 0) EXPECT_EQ(p[-4], 7);
    const int copiedWidth = std::min(kWidth, kWidth - row.srcX) - row.firstColumn;
    const auto* last = p + static_cast<size_t>(copiedWidth - 1) * 4;
    EXPECT_EQ(last[0], static_cast<uint8_t>(row.firstRed + copiedWidth - 1));
  }
  EXPECT_EQ(
      surface->readPixels(ImageInfo::Make(4, 4, ColorType::RGBA8888, AlphaType::Premultiplied), nullptr),
      false);
  for (const auto& rect : {Rect::MakeLTRB(90, 0, 101, 4), Rect::MakeLTRB(5, 0, 5, 4),
                           Rect::MakeLTRB(-1, 0, 4, 4), Rect::MakeLTRB(0, 2, 4, 1)}) {
    EXPECT_EQ(surface->asyncReadPixels(rect), nullptr);
  }
  EXPECT_NE(surface->asyncReadPixels(Rect::MakeLTRB(0, 0, 100, 4)), nullptr);
}

TEST(SurfaceTest, WrappedTexturesOfBothOriginsReadBackTopRowFirst) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  const Pixel red = {255, 0, 0, 255};
  const Pixel blue = {0, 0, 255, 255};
  for (auto origin : {ImageOrigin::TopLeft, ImageOrigin::BottomLeft}) {
    SCOPED_TRACE(static_cast<int>(origin));
    GLuint name = MakeRawGLTexture(scope, 8, 8);
    GLTextureInfo info;
    info.id = name;
    {
      auto surface = Surface::MakeFromBackend(context, BackendTexture(info, 8, 8), origin);
      ASSERT_NE(surface, nullptr);
      EXPECT_EQ(surface->origin(), static_cast<int>(origin));
      auto* canvas = surface->getCanvas();
      canvas->clear(kRed);
      canvas->drawRect(Rect::MakeXYWH(0, 0, 8, 2), PaintOf(kBlue));
      // The snapshot of a wrapped texture is a copy: drawing goes on in the same target and the
      // held snapshot keeps its pixels.
      auto snapshot = surface->makeImageSnapshot();
      ASSERT_NE(snapshot, nullptr);
      const auto target = surface->renderContext()->renderTarget();
      canvas->clear(kBlue);
      EXPECT_EQ(surface->renderContext()->renderTarget(), target);
      // The copy keeps the target's origin: GL rows of a bottom-left texture start at the bottom.
      auto expected = Filled(8, 2, blue);
      const auto rest = Filled(8, 6, red);
      if (origin == ImageOrigin::TopLeft) {
        expected.insert(expected.end(), rest.begin(), rest.end());
      } else {
        expected.insert(expected.begin(), rest.begin(), rest.end());
      }
      EXPECT_EQ(ReadImage(scope, snapshot), expected);
      canvas->drawRect(Rect::MakeXYWH(0, 0, 8, 1), PaintOf(kRed));
      std::vector<uint8_t> pixels(8 * 8 * 4);
      ASSERT_TRUE(surface->readPixels(ImageInfo::Make(8, 8, ColorType::RGBA8888, AlphaType::Premultiplied),
                                      pixels.data()));
      expected = Filled(8, 1, red);
      const auto blueRest = Filled(8, 7, blue);
      expected.insert(expected.end(), blueRest.begin(), blueRest.end());
      EXPECT_EQ(pixels, expected);
    }
    glDeleteTextures(1, &name);
  }
}

void CairoRect(cairo_t* cr, double x, double y, double w, double h, const Color& color) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

TEST(SurfaceTest, CanvasRectanglesMatchCairo) {
  const Color translucentGreen = {0.1f, 0.8f, 0.2f, 0.5f};
  const std::vector<GPUCase> cases = {
      CanvasCase(
          "clear then rects",
          [&](Canvas* c) {
            c->clear({1, 1, 1, 1});
            c->drawRect(Rect::MakeXYWH(4.5f, 6.25f, 30, 20), PaintOf(kBlue));
            c->drawRect(Rect::MakeXYWH(20, 15, 30.5f, 40), PaintOf(translucentGreen));
          },
          [&](cairo_t* cr) {
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_paint(cr);
            CairoRect(cr, 4.5, 6.25, 30, 20, kBlue);
            CairoRect(cr, 20, 15, 30.5, 40, translucentGreen);
          }),
      CanvasCase(
          "rotated and scaled",
          [&](Canvas* c) {
            c->translate(32, 8);
            c->concat(Matrix::MakeScale(1.5f, 1));
            Matrix rotation;
            rotation.setRotate(30);
            c->concat(rotation);
            c->drawRect(Rect::MakeXYWH(0, 0, 24, 16), PaintOf(translucentGreen));
          },
          [&](cairo_t* cr) {
            cairo_translate(cr, 32, 8);
            cairo_scale(cr, 1.5, 1);
            cairo_rotate(cr, 30 * 3.14159265358979 / 180);
            CairoRect(cr, 0, 0, 24, 16, translucentGreen);
          }),
      CanvasCase(
          "stroked",
          [&](Canvas* c) {
            auto paint = PaintOf(kBlue, PaintStyle::Stroke);
            paint.stroke.width = 4;
            c->drawRect(Rect::MakeXYWH(10, 10, 40, 30), paint);
          },
          [&](cairo_t* cr) {
            cairo_set_source_rgba(cr, 0, 0, 1, 1);
            cairo_set_line_width(cr, 4);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            cairo_rectangle(cr, 10, 10, 40, 30);
            cairo_stroke(cr);
          }),
      CanvasCase(
          "pixel-aligned clip",
          [&](Canvas* c) {
            c->clipRect(Rect::MakeXYWH(8, 8, 20, 40));
            c->drawRect(Rect::MakeXYWH(0, 0, 64, 64), PaintOf(kRed));
          },
          [&](cairo_t* cr) { CairoRect(cr, 8, 8, 20, 40, kRed); }),
      CanvasCase(
          "translucent paint and colour that replaces",
          [&](Canvas* c) {
            c->drawRect(Rect::MakeXYWH(0, 0, 32, 64), PaintOf(kRed));
            c->drawPaint(PaintOf(translucentGreen));
            c->drawColor({0, 0, 1, 0.5f}, BlendMode::Src);
            c->drawRect(Rect::MakeXYWH(16, 16, 32, 32), PaintOf(translucentGreen));
          },
          [&](cairo_t* cr) {
            cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            CairoRect(cr, 16, 16, 32, 32, translucentGreen);
          }),
  };
  for (const auto& gpuCase : cases) EXPECT_TRUE(CheckGPUCase(gpuCase));
}

}  // namespace
}  // namespace vexa
