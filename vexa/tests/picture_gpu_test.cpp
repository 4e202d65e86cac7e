#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/color_image_filter.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/drop_shadow_image_filter.h"
#include "vexa/src/core/font.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_image.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/text/typeface.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/image_draw_util.h"

namespace vexa {
namespace {

// A scene of rectangles, a rounded rectangle, a stroked path, a clip, a translucent layer and
// text, drawn on any canvas.
void DrawScene(Canvas* canvas) {
  CanvasPaint paint;
  paint.paint.setColor({0.9f, 0.3f, 0.1f, 1});
  canvas->drawRect(Rect::MakeLTRB(4, 4, 40, 30), paint);
  canvas->save();
  canvas->translate(20, 18);
  canvas->clipRect(Rect::MakeLTRB(0, 0, 36, 36));
  paint.paint.setColor({0.1f, 0.5f, 0.9f, 0.8f});
  RRect rRect;
  rRect.setRectXY(Rect::MakeLTRB(-10, -10, 40, 30), 8, 8);
  canvas->drawRRect(rRect, paint);
  canvas->restore();
  Path path;
  path.moveTo(6, 60);
  path.cubicTo(20, 30, 40, 80, 58, 44);
  CanvasPaint stroke;
  stroke.style = PaintStyle::Stroke;
  stroke.stroke.width = 3;
  stroke.paint.setColor({0.2f, 0.7f, 0.3f, 1});
  canvas->drawPath(path, stroke);
  canvas->saveLayerAlpha(0.5f);
  paint.paint.setColor({0.5f, 0.1f, 0.6f, 1});
  canvas->drawCircle(48, 14, 10, paint);
  canvas->restore();
  auto typeface = Typeface::MakeFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (typeface != nullptr) {
    paint.paint.setColor({0, 0, 0, 1});
    canvas->drawTextBlob(TextBlob::MakeFrom("Pq", Font(typeface, 14)), 30, 60, paint);
  }
}

std::shared_ptr<Picture> RecordScene() {
  PictureRecorder recorder;
  DrawScene(recorder.beginRecording());
  return recorder.finishRecordingAsPicture();
}

std::vector<uint8_t> Render(ScopedTestContext& scope, int size,
                            const std::function<void(RenderContext*)>& draw) {
  GPUCase gpuCase;
  gpuCase.name = "picture";
  gpuCase.width = size;
  gpuCase.height = size;
  gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    RenderContext backend(target, 0, true, nullptr, nullptr);
    draw(&backend);
    backend.flush();
  };
  return RenderGPUCase(scope, gpuCase);
}

TEST(PictureRecorderTest, RecordsBetweenBeginAndFinish) {
  PictureRecorder recorder;
  EXPECT_EQ(recorder.finishRecordingAsPicture(), nullptr);
  Canvas* first = recorder.beginRecording();
  first->drawRect(Rect::MakeWH(10, 10), CanvasPaint());
  first->translate(5, 5);
  Canvas* second = recorder.beginRecording();
  EXPECT_EQ(first, second);
  EXPECT_TRUE(second->getMatrix().isIdentity());
  EXPECT_EQ(recorder.finishRecordingAsPicture(), nullptr);  // the first records are gone
  EXPECT_EQ(recorder.finishRecordingAsPicture(), nullptr);  // not recording
  recorder.beginRecording()->drawRect(Rect::MakeLTRB(2, 3, 12, 13), CanvasPaint());
  auto picture = recorder.finishRecordingAsPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->drawCount(), 1u);
  EXPECT_EQ(picture->getBounds(), Rect::MakeLTRB(2, 3, 12, 13));
}

// A recorded scene replayed on the GPU gives the same bytes as drawing it directly, also under a
// matrix and a clip.
TEST(PictureGPUTest, ReplayEqualsDirectDrawing) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto picture = RecordScene();
  ASSERT_NE(picture, nullptr);
  auto direct = Render(scope, 64, [](RenderContext* backend) {
    Canvas canvas(backend);
    DrawScene(&canvas);
  });
  auto replayed = Render(scope, 64, [&](RenderContext* backend) { picture->playback(backend); });
  EXPECT_EQ(direct, replayed);
  auto directMoved = Render(scope, 64, [](RenderContext* backend) {
    Canvas canvas(backend);
    canvas.clipRect(Rect::MakeLTRB(3, 5, 50, 61));
    canvas.translate(7, -3);
    canvas.scale(0.75f, 0.75f);
    DrawScene(&canvas);
  });
  auto replayedMoved = Render(scope, 64, [&](RenderContext* backend) {
    Canvas canvas(backend);
    canvas.clipRect(Rect::MakeLTRB(3, 5, 50, 61));
    canvas.translate(7, -3);
    canvas.scale(0.75f, 0.75f);
    canvas.drawPicture(picture);
  });
  EXPECT_EQ(directMoved, replayedMoved);
}

// Picture images drawn at scales 0.5, 1 and 2 stay within a small tolerance of drawing the
// scene directly at that scale.
TEST(PictureGPUTest, PictureImagesMatchDirectDrawing) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto picture = RecordScene();
  auto image = PictureImage::Make(picture, 64, 64);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->type(), PictureImage::kType);
  for (float scale : {0.5f, 1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    const int size = static_cast<int>(64 * scale);
    auto direct = Render(scope, size, [&](RenderContext* backend) {
      Canvas canvas(backend);
      canvas.scale(scale, scale);
      DrawScene(&canvas);
    });
    auto drawn = Render(scope, size, [&](RenderContext* backend) {
      Canvas canvas(backend);
      canvas.scale(scale, scale);
      canvas.drawImage(image, SamplingOptions{FilterMode::Linear, MipmapMode::None});
    });
    ASSERT_EQ(direct.size(), drawn.size());
    double total = 0;
    int worst = 0;
    for (size_t i = 0; i < direct.size(); ++i) {
      int d = std::abs(static_cast<int>(direct[i]) - static_cast<int>(drawn[i]));
      total += d;
      worst = std::max(worst, d);
    }
    const double mean = total / static_cast<double>(direct.size());
    if (scale == 1.0f) {
      EXPECT_EQ(worst, 0);
    } else {
      EXPECT_LT(mean, 6.0);
    }
  }
}

// Layers: a picture drawn through a drop shadow equals drawing the shadow and the shape
// directly; a picture that fills without bounds covers exactly the visible target.
TEST(PictureGPUTest, LayersMatchDirectDrawing) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  PictureRecorder recorder;
  CanvasPaint paint;
  paint.paint.setColor({0.1f, 0.4f, 0.8f, 1});
  recorder.beginRecording()->drawRect(Rect::MakeLTRB(10, 8, 30, 26), paint);
  auto shape = recorder.finishRecordingAsPicture();
  auto shadow = DropShadowImageFilter::Make(6, 5, 0, 0, Color{0, 0, 0, 0.5f});
  ASSERT_NE(shadow, nullptr);
  const Matrix moved = Matrix::MakeTrans(7, 3);
  auto layered = Render(scope, 64, [&](RenderContext* backend) {
    backend->drawLayer(shape, shadow, moved, ClipStack(), Paint());
  });
  auto direct = Render(scope, 64, [&](RenderContext* backend) {
    Canvas canvas(backend);
    canvas.setMatrix(moved);
    CanvasPaint shade;
    shade.paint.setColor({0, 0, 0, 0.5f});
    canvas.drawRect(Rect::MakeLTRB(16, 13, 36, 31), shade);
    canvas.drawRect(Rect::MakeLTRB(10, 8, 30, 26), paint);
  });
  ASSERT_EQ(layered.size(), direct.size());
  int worst = 0;
  for (size_t i = 0; i < direct.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<int>(direct[i]) - static_cast<int>(layered[i])));
  }
  EXPECT_LE(worst, 1);

  recorder.beginRecording()->drawColor({0.2f, 0.9f, 0.4f, 1});
  auto fill = recorder.finishRecordingAsPicture();
  ASSERT_NE(fill, nullptr);
  ASSERT_TRUE(fill->hasUnboundedFill());
  auto covered = Render(scope, 64, [&](RenderContext* backend) {
    backend->drawLayer(fill, nullptr, Matrix::MakeScale(3), ClipStack(), Paint());
  });
  for (size_t i = 0; i < covered.size(); i += 4) {
    ASSERT_EQ(covered[i + 3], 255) << "pixel " << i / 4;
  }
}

int WorstOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  return worst;
}

// A layer of one draw is drawn by replaying the draw through the layer's paint when the draw's
// mode leaves its source over transparent, and offscreen otherwise; a layer of one unchanged
// image under a filter draws the filtered image. Each equals the layer forced offscreen, for
// every draw mode under several layer modes, over a background that is not blank.
TEST(PictureGPUTest, LayerShortcutsEqualTheOffscreenLayerForEveryBlendMode) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto background = [](Canvas* canvas) {
    CanvasPaint paint;
    paint.paint.setColor({0.9f, 0.8f, 0.1f, 1});
    canvas->drawRect(Rect::MakeLTRB(0, 0, 20, 32), paint);
    paint.paint.setColor({0.1f, 0.3f, 0.7f, 0.5f});
    canvas->drawRect(Rect::MakeLTRB(12, 8, 32, 24), paint);
  };
  auto image = MakePixelImage(8, 8, [](int x, int y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 12), 60, 160};
  });
  const float matrix[20] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.8f, 0};
  auto filter = ImageFilter::ColorFilter(ColorFilter::Matrix(matrix));
  const BlendMode layerModes[] = {BlendMode::SrcOver, BlendMode::Src,   BlendMode::Multiply,
                                  BlendMode::Screen,  BlendMode::DstIn, BlendMode::Xor};
  const auto backgroundOnly = Render(scope, 32, [&](RenderContext* backend) {
    Canvas canvas(backend);
    background(&canvas);
  });
  std::vector<uint8_t> shortcut;
  for (const BlendMode layerMode : layerModes) {
    CanvasPaint layerPaint;
    layerPaint.paint.setColor({1, 1, 1, 0.75f});
    layerPaint.paint.setBlendMode(layerMode);
    auto compare = [&](const std::shared_ptr<Picture>& picture,
                       const std::shared_ptr<ImageFilter>& imageFilter) {
      CanvasPaint paint = layerPaint;
      paint.imageFilter = imageFilter;
      shortcut = Render(scope, 32, [&](RenderContext* backend) {
        Canvas canvas(backend);
        background(&canvas);
        canvas.drawPicture(picture, nullptr, &paint);
      });
      auto offscreen = Render(scope, 32, [&](RenderContext* backend) {
        Canvas canvas(backend);
        background(&canvas);
        backend->drawLayer(picture, imageFilter, Matrix::I(), ClipStack(), paint.paint);
      });
      return WorstOf(shortcut, offscreen);
    };
    for (int mode = 0; mode <= static_cast<int>(BlendMode::PlusDarker); ++mode) {
      SCOPED_TRACE("draw mode " + std::to_string(mode) + " in a layer of mode " +
                   std::to_string(static_cast<int>(layerMode)));
      PictureRecorder recorder;
      CanvasPaint drawPaint;
      drawPaint.paint.setColor({0.2f, 0.6f, 0.9f, 0.7f});
      drawPaint.paint.setBlendMode(static_cast<BlendMode>(mode));
      recorder.beginRecording()->drawRect(Rect::MakeLTRB(6, 4, 26, 28), drawPaint);
      // The offscreen layer rounds to 8 bits once more before it is composited.
      EXPECT_LE(compare(recorder.finishRecordingAsPicture(), nullptr), 2);
    }
    SCOPED_TRACE("filtered image in a layer of mode " + std::to_string(static_cast<int>(layerMode)));
    PictureRecorder recorder;
    recorder.beginRecording()->drawImage(image, 10, 6);
    auto picture = recorder.finishRecordingAsPicture();
    ASSERT_NE(picture->asImage(nullptr), nullptr);
    EXPECT_LE(compare(picture, filter), 2);
    EXPECT_GT(WorstOf(shortcut, backgroundOnly), 16);
  }
}

TEST(PictureImageTest, MakeRejectsAndScales) {
  auto picture = RecordScene();
  EXPECT_EQ(PictureImage::Make(picture, 0, 10), nullptr);
  EXPECT_EQ(PictureImage::Make(nullptr, 10, 10), nullptr);
  Matrix singular = Matrix::MakeScale(0, 1);
  EXPECT_EQ(PictureImage::Make(picture, 10, 10, &singular), nullptr);
  auto image = PictureImage::Make(picture, 100, 50, nullptr, ColorSpace::MakeSRGB());
  ASSERT_NE(image, nullptr);
  auto scaled = std::static_pointer_cast<PictureImage>(image->makeScaled(50, 100));
  ASSERT_NE(scaled, nullptr);
  ASSERT_NE(scaled->matrix(), nullptr);
  EXPECT_EQ(scaled->matrix()->getScaleX(), 0.5f);
  EXPECT_EQ(scaled->matrix()->getScaleY(), 2.0f);
  EXPECT_EQ(scaled->colorSpace(), nullptr);
  auto back = std::static_pointer_cast<PictureImage>(scaled->makeScaled(100, 50));
  EXPECT_EQ(back->matrix(), nullptr);
  auto mipmapped = image->makeMipmapped(true);
  EXPECT_TRUE(mipmapped->hasMipmaps());
  EXPECT_EQ(mipmapped->colorSpace(), nullptr);
}

}  // namespace
}  // namespace vexa
