#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/font.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/contour_recording_context.h"
#include "vexa/src/gpu/contour_shape_probe.h"
#include "vexa/src/text/typeface.h"
#include "vexa/tests/draw_log.h"

namespace vexa {
namespace {

CanvasPaint Fill(const Color& color) {
  CanvasPaint paint;
  paint.paint.setColor(color);
  return paint;
}

std::shared_ptr<Image> SmallImage() {
  Bitmap bitmap(4, 4, false, false);
  auto* pixels = static_cast<uint8_t*>(bitmap.lockPixels());
  std::fill_n(pixels, 4 * 4 * 4, 255);
  bitmap.unlockPixels();
  return Image::MakeFrom(bitmap);
}

uint64_t DrawCount(const std::shared_ptr<Picture>& picture) {
  return picture ? picture->drawCount() : 0;
}

std::shared_ptr<Picture> Record(const std::function<void(Canvas*)>& draw) {
  RecordingContext recorder;
  Canvas canvas(&recorder);
  draw(&canvas);
  return recorder.finishRecordingAsPicture();
}

TEST(ContourRecordingContextTest, MergesRepeatedGeometryAndDropsCoveredDraws) {
  ContourRecordingContext context;
  const auto rect = Rect::MakeLTRB(10, 10, 50, 40);
  struct Row {
    std::string name;
    std::function<void(Canvas*)> draw;
    uint64_t draws;
  };
  const std::vector<Row> rows = {
      {"same rectangle twice in opaque colours records once",
       [&](Canvas* canvas) {
         canvas->drawRect(rect, Fill({1, 0, 0, 1}));
         canvas->drawRect(rect, Fill({0, 0, 1, 1}));
       },
       1},
      {"a rectangle inside an earlier solid one is not recorded",
       [&](Canvas* canvas) {
         canvas->translate(5, 5);
         canvas->drawRect(Rect::MakeLTRB(0, 0, 100, 100), Fill({1, 0, 0, 1}));
         canvas->drawRect(Rect::MakeLTRB(20, 20, 30, 30), Fill({0, 1, 0, 1}));
       },
       1},
      {"an image shader then a colour on one rectangle keep both paints",
       [&](Canvas* canvas) {
         auto imagePaint = Fill({1, 1, 1, 1});
         imagePaint.paint.setShader(ImageShader::Make(SmallImage()));
         canvas->drawRect(rect, imagePaint);
         canvas->drawRect(rect, Fill({0, 1, 0, 1}));
       },
       2},
      {"two different rectangles record both",
       [&](Canvas* canvas) {
         canvas->drawRect(rect, Fill({1, 0, 0, 1}));
         canvas->drawRect(rect.makeOffset(100, 0), Fill({1, 0, 0, 1}));
       },
       2},
      {"a stroked rectangle covers nothing",
       [&](Canvas* canvas) {
         auto stroke = Fill({1, 0, 0, 1});
         stroke.style = PaintStyle::Stroke;
         stroke.stroke.width = 4;
         canvas->drawRect(Rect::MakeLTRB(0, 0, 100, 100), stroke);
         canvas->drawRect(Rect::MakeLTRB(20, 20, 30, 30), Fill({0, 1, 0, 1}));
       },
       2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.draw(context.beginRecording());
    EXPECT_EQ(DrawCount(context.finishRecordingAsPicture()), row.draws);
  }
}

TEST(ContourRecordingContextTest, InversePathsAreRecordedEvenWhenCovered) {
  ContourRecordingContext context;
  auto* canvas = context.beginRecording();
  canvas->drawRect(Rect::MakeLTRB(0, 0, 100, 100), Fill({1, 0, 0, 1}));
  Path inverse;
  inverse.addRect(Rect::MakeLTRB(10, 10, 20, 20));
  inverse.toggleInverseFillType();
  canvas->drawPath(inverse, Fill({0, 0, 1, 1}));
  Path plain;
  plain.addOval(Rect::MakeLTRB(30, 30, 40, 45));
  canvas->drawPath(plain, Fill({0, 0, 1, 1}));
  EXPECT_EQ(DrawCount(context.finishRecordingAsPicture()), 2u);
}

TEST(ContourRecordingContextTest, CoveredRectangles) {
  ContourRecordingContext context;
  EXPECT_TRUE(context.isCovered(Rect::MakeLTRB(5, 5, 5, 10)));
  EXPECT_FALSE(context.isCovered(Rect::MakeLTRB(5, 5, 6, 10)));

  // A rounded rectangle covers its rectangle inset corner by corner.
  // (Drawn on the context itself: a canvas turns rounded rectangles with square corners into paths.)
  context.beginRecording();
  RRect rRect;
  const Point radii[4] = {{10, 4}, {2, 8}, {0, 0}, {0, 0}};
  rRect.setRectRadii(Rect::MakeLTRB(0, 0, 100, 100), radii);
  context.drawRRect(rRect, Matrix::I(), ClipStack(), Fill({1, 0, 0, 1}).paint, nullptr);
  RRect even;
  even.setRectXY(Rect::MakeLTRB(200, 0, 300, 100), 10, 10);
  context.drawRRect(even, Matrix::I(), ClipStack(), Fill({1, 0, 0, 1}).paint, nullptr);
  context.finishRecordingAsPicture();
  ASSERT_EQ(context.coveredRects().size(), 2u);
  EXPECT_EQ(context.coveredRects()[0], Rect::MakeLTRB(10, 8, 98, 100));
  EXPECT_EQ(context.coveredRects()[1], Rect::MakeLTRB(210, 10, 290, 90));

  // Three held rectangles sort by area; a larger fourth replaces the smallest.
  auto* canvas = context.beginRecording();
  canvas->drawRect(Rect::MakeLTRB(0, 0, 10, 10), Fill({1, 0, 0, 1}));
  canvas->drawRect(Rect::MakeLTRB(100, 0, 130, 30), Fill({1, 0, 0, 1}));
  canvas->drawRect(Rect::MakeLTRB(200, 0, 220, 20), Fill({1, 0, 0, 1}));
  canvas->drawRect(Rect::MakeLTRB(300, 0, 315, 15), Fill({1, 0, 0, 1}));
  context.finishRecordingAsPicture();
  EXPECT_EQ(context.coveredRects(),
            (std::vector<Rect>{Rect::MakeLTRB(100, 0, 130, 30), Rect::MakeLTRB(200, 0, 220, 20),
                               Rect::MakeLTRB(300, 0, 315, 15)}));
  // One overlapping a held rectangle widens it to the larger band of their union.
  canvas->drawRect(Rect::MakeLTRB(120, 0, 160, 30), Fill({1, 0, 0, 1}));
  context.finishRecordingAsPicture();
  EXPECT_EQ(context.coveredRects()[0], Rect::MakeLTRB(100, 0, 160, 30));
  EXPECT_TRUE(context.isCovered(Rect::MakeLTRB(110, 5, 150, 25)));
  for (const auto& covered : context.coveredRects()) EXPECT_FALSE(covered.isEmpty());
}

// Images become rectangles painted by image shaders (strict image rectangles pass unchanged);
// layers without a filter are replayed and covered layers dropped.
TEST(ContourRecordingContextTest, ImagesAndLayers) {
  ContourRecordingContext context;
  const ClipStack open;
  Paint paint;
  auto image = SmallImage();
  context.beginRecording();
  context.drawImage(image, {}, Matrix::MakeTrans(1, 2), open, paint);
  context.drawImageRect(image, Rect::MakeLTRB(1, 1, 3, 3), Rect::MakeLTRB(10, 10, 30, 30), {}, Matrix::I(),
                        open, paint, SrcRectConstraint::Fast, nullptr);
  context.drawImageRect(image, Rect::MakeLTRB(0, 0, 4, 4), Rect::MakeLTRB(40, 40, 48, 48), {}, Matrix::I(),
                        open, paint, SrcRectConstraint::Strict, nullptr);
  DrawLog log;
  context.finishRecordingAsPicture()->playback(&log);
  ASSERT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(log.calls[0].op, "rect");
  EXPECT_EQ(log.calls[0].geometry, Rect::MakeLTRB(0, 0, 4, 4));
  EXPECT_NE(log.calls[0].shader, nullptr);
  // The source rectangle mapped onto the destination, limited to it.
  EXPECT_EQ(log.calls[1].op, "rect");
  EXPECT_EQ(log.calls[1].geometry, Rect::MakeLTRB(1, 1, 3, 3));
  EXPECT_EQ(log.calls[1].matrix.mapRect(Rect::MakeLTRB(1, 1, 3, 3)), Rect::MakeLTRB(10, 10, 30, 30));
  EXPECT_NE(log.calls[1].clipState, ClipState::WideOpen);
  EXPECT_EQ(log.calls[2].op.rfind("image-rect", 0), 0u);

  auto layerPicture = Record([](Canvas* c) {
    c->drawRect(Rect::MakeLTRB(20, 20, 30, 30), Fill({0, 1, 0, 1}));
  });
  auto* canvas = context.beginRecording();
  canvas->drawRect(Rect::MakeLTRB(0, 0, 100, 100), Fill({1, 0, 0, 1}));
  // Replayed: its rectangle lies under the covering one and is dropped with it.
  context.drawLayer(layerPicture, nullptr, Matrix::I(), open, paint);
  // Blurred and still inside the covered area: dropped.
  context.drawLayer(layerPicture, ImageFilter::Blur(2, 2), Matrix::I(), open, paint);
  // Blurred beyond it: recorded whole.
  context.drawLayer(layerPicture, ImageFilter::Blur(2, 2), Matrix::MakeTrans(80, 0), open, paint);
  DrawLog layers;
  context.finishRecordingAsPicture()->playback(&layers);
  ASSERT_EQ(layers.calls.size(), 2u);
  EXPECT_EQ(layers.calls[0].op, "rect");
  EXPECT_EQ(layers.calls[1].op, "layer");
}

TEST(ContourShapeProbeTest, FindsOneFilledShape) {
  const auto rect = Rect::MakeLTRB(5, 5, 25, 15);
  struct Row {
    std::string name;
    float scale;
    std::function<void(Canvas*)> draw;
    bool found;
  };
  auto gradient = Fill({1, 1, 1, 1});
  gradient.paint.setShader(Shader::MakeLinearGradient({0, 0}, {10, 0}, {{1, 0, 0, 1}, {0, 0, 1, 1}}, {}));
  auto stroked = Fill({1, 1, 1, 1});
  stroked.style = PaintStyle::Stroke;
  const std::vector<Row> rows = {
      {"one rectangle", 1,
       [&](Canvas* c) {
         c->drawRect(rect, Fill({1, 0, 0, 1}));
       },
       true},
      {"the same rectangle twice", 1,
       [&](Canvas* c) {
         c->drawRect(rect, Fill({1, 0, 0, 1}));
         c->drawRect(rect, Fill({0, 1, 0, 1}));
       },
       true},
      {"two rectangles", 1,
       [&](Canvas* c) {
         c->drawRect(rect, Fill({1, 0, 0, 1}));
         c->drawRect(rect.makeOffset(1, 0), Fill({1, 0, 0, 1}));
       },
       false},
      {"a gradient", 1, [&](Canvas* c) { c->drawRect(rect, gradient); }, false},
      {"a stroke", 1, [&](Canvas* c) { c->drawRect(rect, stroked); }, false},
      {"a clip", 1,
       [&](Canvas* c) {
         c->clipRect(Rect::MakeLTRB(0, 0, 10, 10));
         c->drawRect(rect, Fill({1, 0, 0, 1}));
       },
       false},
      {"an image", 1, [&](Canvas* c) { c->drawImage(SmallImage()); }, false},
      {"scale zero", 0,
       [&](Canvas* c) {
         c->drawRect(rect, Fill({1, 0, 0, 1}));
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto found = ContourShapeProbe::Find(Record(row.draw), row.scale);
    EXPECT_EQ(found.has_value(), row.found);
    if (found) {
      EXPECT_EQ(found->style, 0);
      EXPECT_EQ(found->shape->getBounds(), rect);
    }
  }
  // Drawn under the recording scale, the shape comes back at its own size.
  auto scaled = ContourShapeProbe::Find(Record([&](Canvas* c) {
                                          c->scale(2, 2);
                                          c->drawRect(rect, Fill({1, 0, 0, 1}));
                                        }),
                                        2);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->shape->getBounds(), rect);
}

TEST(ContourShapeProbeTest, TextWithOutlinesIsAShapeAndColourGlyphsAreNot) {
  auto dejaVu = Typeface::MakeFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  auto emoji = Typeface::MakeFromPath("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
  ASSERT_NE(dejaVu, nullptr);
  ASSERT_NE(emoji, nullptr);
  auto text = TextBlob::MakeFrom("Ab", Font(dejaVu, 20));
  auto found = ContourShapeProbe::Find(Record([&](Canvas* c) {
                                         c->drawTextBlob(text, 3, 30, Fill({0, 0, 0, 1}));
                                       }),
                                       1);
  ASSERT_TRUE(found.has_value());
  auto expected = text->getTightBounds();
  expected.offset(3, 30);
  const auto bounds = found->shape->getBounds();
  EXPECT_NEAR(bounds.left, expected.left, 0.5f);
  EXPECT_NEAR(bounds.top, expected.top, 0.5f);
  EXPECT_NEAR(bounds.right, expected.right, 0.5f);
  EXPECT_NEAR(bounds.bottom, expected.bottom, 0.5f);

  Font emojiFont(emoji, 20);
  const uint16_t grin = emojiFont.getGlyphID(0x1F600);
  const Point position = {0, 20};
  auto emojiText = TextBlob::MakeFrom(&grin, &position, 1, emojiFont);
  ASSERT_NE(emojiText, nullptr);
  EXPECT_FALSE(ContourShapeProbe::Find(Record([&](Canvas* c) {
                                         c->drawTextBlob(emojiText, 0, 0, Fill({0, 0, 0, 1}));
                                       }),
                                       1)
                   .has_value());
}

TEST(ContourShapeProbeTest, LayerContourHasTheImageAndTheShapeWhenThereIsOne) {
  auto image = MakeLayerContour(Record([](Canvas* c) { c->drawImage(SmallImage(), 2.5f, 3); }), 1, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, 1);
  ASSERT_NE(image->image, nullptr);
  EXPECT_FALSE(image->shape.has_value());
  EXPECT_EQ(image->offset.x, 2);
  EXPECT_EQ(image->offset.y, 3);

  auto rect = MakeLayerContour(Record([](Canvas* c) {
                                 c->drawRect(Rect::MakeLTRB(1, 2, 9, 7), Fill({1, 0, 0, 1}));
                               }),
                               1, nullptr);
  ASSERT_NE(rect, nullptr);
  ASSERT_TRUE(rect->shape.has_value());
  EXPECT_EQ(rect->shape->shape->getBounds(), Rect::MakeLTRB(1, 2, 9, 7));
  EXPECT_EQ(MakeLayerContour(nullptr, 1, nullptr), nullptr);

  LayerContentCacheRecord record;
  EXPECT_EQ(record.makeContourFromRecord(), nullptr);
}

}  // namespace
}  // namespace vexa
