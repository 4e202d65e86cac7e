#include "vexa/src/core/recording_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "vexa/src/core/layer_paint_context.h"
#include "vexa/src/core/measure_context.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_records.h"
#include "vexa/tests/draw_log.h"

namespace vexa {
namespace {

using R = RecordType;

Paint WhitePaint() {
  return DefaultRecordingPaint();
}

Paint ColorPaint(Color color, BlendMode mode = BlendMode::SrcOver) {
  Paint paint;
  paint.setColor(color);
  paint.setBlendMode(mode);
  return paint;
}

std::vector<R> TypesOf(const Picture& picture) {
  std::vector<R> types;
  for (const PictureRecord* record : picture.records()) types.push_back(record->type());
  return types;
}

struct RecordCase {
  const char* name;
  std::function<void(RecordingContext&, const ClipStack&)> draw;
  std::vector<R> expected;
  uint64_t drawCount;
};

TEST(RecordingContextTest, RecordsOnlyTheStateThatChanged) {
  const Rect r = Rect::MakeXYWH(1, 2, 10, 20);
  const Stroke thin(2);
  auto image = TestImage::Make(30, 20);
  auto picture5 = [] {
    RecordingContext inner;
    for (int i = 0; i < 5; ++i)
      inner.drawRect(Rect::MakeWH(1, 1), Matrix::I(), ClipStack(), WhitePaint(), nullptr);
    return inner.finishRecordingAsPicture();
  }();
  auto picture1 = [] {
    RecordingContext inner;
    inner.drawRect(Rect::MakeWH(1, 1), Matrix::MakeTrans(3, 0), ClipStack(), WhitePaint(), nullptr);
    return inner.finishRecordingAsPicture();
  }();
  std::vector<RecordCase> cases = {
      {"same state twice",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawRect(r, Matrix::I(), clip, WhitePaint(), nullptr);
         rc.drawRect(r, Matrix::I(), clip, WhitePaint(), nullptr);
       },
       {R::SetClip, R::DrawRect, R::DrawRect},
       2},
      {"colour only",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawRect(r, Matrix::I(), clip, WhitePaint(), nullptr);
         rc.drawRect(r, Matrix::I(), clip, ColorPaint({1, 0, 0, 1}), nullptr);
       },
       {R::SetClip, R::DrawRect, R::SetColor, R::DrawRect},
       2},
      {"blend mode and matrix",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawRect(r, Matrix::MakeScale(2), clip, ColorPaint({1, 1, 1, 1}, BlendMode::Multiply), nullptr);
       },
       {R::SetMatrix, R::SetClip, R::SetFill, R::DrawRect},
       1},
      {"stroke on, width, cap, off",
       [&](RecordingContext& rc, const ClipStack& clip) {
         Stroke wide(5);
         Stroke round(5, LineCap::Round);
         rc.drawRect(r, Matrix::I(), clip, WhitePaint(), &thin);
         rc.drawRRect(RRect{r}, Matrix::I(), clip, WhitePaint(), &wide);
         rc.drawRRect(RRect{r}, Matrix::I(), clip, WhitePaint(), &round);
         rc.drawPath(Path(), Matrix::I(), clip, WhitePaint());
       },
       {R::SetClip, R::SetStrokeWidth, R::DrawRect, R::SetStrokeWidth, R::DrawRRect, R::SetStroke,
        R::DrawRRect, R::SetHasStroke, R::DrawPath},
       4},
      {"same stroke as the initial one",
       [&](RecordingContext& rc, const ClipStack& clip) {
         Stroke initial;
         rc.drawRect(r, Matrix::I(), clip, WhitePaint(), &initial);
       },
       {R::SetClip, R::SetHasStroke, R::DrawRect},
       1},
      {"opaque fill drops what came before",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawRect(r, Matrix::MakeScale(3), clip, ColorPaint({0, 1, 0, 1}), nullptr);
         rc.drawFill(ColorPaint({0, 0, 1, 1}));
       },
       {R::SetClip, R::SetColor, R::DrawFill},
       1},
      {"transparent fill records nothing",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawRect(r, Matrix::I(), clip, WhitePaint(), nullptr);
         rc.drawFill(ColorPaint({0, 0, 1, 0}));
       },
       {R::SetClip, R::DrawRect},
       1},
      {"image rect: whole image at the same size",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawImageRect(image, Rect::MakeWH(30, 20), Rect::MakeXYWH(5, 6, 30, 20), {}, Matrix::I(), clip,
                          WhitePaint(), SrcRectConstraint::Fast, nullptr);
       },
       {R::SetMatrix, R::SetClip, R::DrawImageWithSampling},
       1},
      {"image rect: part of the image at the same size",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawImageRect(image, Rect::MakeXYWH(2, 2, 10, 10), Rect::MakeXYWH(2, 2, 10, 10), {}, Matrix::I(),
                          clip, WhitePaint(), SrcRectConstraint::Fast, nullptr);
       },
       {R::SetClip, R::DrawImageRect},
       1},
      {"image rect: scaled",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawImageRect(image, Rect::MakeWH(30, 20), Rect::MakeWH(60, 40), {}, Matrix::I(), clip,
                          WhitePaint(), SrcRectConstraint::Fast, nullptr);
       },
       {R::SetClip, R::DrawImageRectToRect},
       1},
      {"picture of five draws is kept whole",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawPicture(picture5, Matrix::MakeTrans(1, 1), clip);
       },
       {R::SetMatrix, R::SetClip, R::DrawPicture},
       5},
      {"picture of one draw is inlined",
       [&](RecordingContext& rc, const ClipStack& clip) { rc.drawPicture(picture1, Matrix::I(), clip); },
       {R::SetMatrix, R::SetClip, R::DrawRect},
       1},
      {"mesh records nothing",
       [&](RecordingContext& rc, const ClipStack& clip) {
         rc.drawMesh(nullptr, Matrix::I(), clip, WhitePaint());
         rc.drawRect(r, Matrix::I(), clip, WhitePaint(), nullptr);
       },
       {R::SetClip, R::DrawRect},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext recorder;
    ClipStack clip;
    c.draw(recorder, clip);
    EXPECT_EQ(recorder.drawCount(), c.drawCount);
    auto picture = recorder.finishRecordingAsPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(TypesOf(*picture), c.expected);
    EXPECT_EQ(picture->drawCount(), c.drawCount);
    EXPECT_EQ(recorder.recordCount(), 0u);
    EXPECT_EQ(recorder.drawCount(), 0u);
  }
}

TEST(RecordingContextTest, FinishingNothingGivesNoPictureAndKeepsState) {
  RecordingContext recorder;
  EXPECT_EQ(recorder.finishRecordingAsPicture(), nullptr);
  recorder.drawFill(ColorPaint({0, 0, 0, 0}));
  EXPECT_EQ(recorder.finishRecordingAsPicture(), nullptr);
  // A recorder reused after finishing starts again from its initial state.
  ClipStack clip;
  recorder.drawRect(Rect::MakeWH(1, 1), Matrix::I(), clip, WhitePaint(), nullptr);
  auto first = recorder.finishRecordingAsPicture();
  recorder.drawRect(Rect::MakeWH(1, 1), Matrix::I(), clip, WhitePaint(), nullptr);
  auto second = recorder.finishRecordingAsPicture();
  EXPECT_EQ(TypesOf(*first), TypesOf(*second));
}

// Draws a varied scene into any context: every kind of draw and state change.
void DrawScene(DrawContext* context, const std::shared_ptr<Image>& image, const std::shared_ptr<Shape>& shape,
               const std::shared_ptr<Picture>& layer) {
  ClipStack clip;
  clip.clipRect(Rect::MakeLTRB(0, 0, 90, 80), Matrix::I(), false);
  ClipStack clip2 = clip;
  clip2.save();
  clip2.clipRRect(RRect{Rect::MakeLTRB(5, 5, 60, 60)}, Matrix::MakeScale(1.5f), true);
  Stroke stroke(3, LineCap::Round, LineJoin::Bevel);
  Path path;
  path.moveTo(1, 1);
  path.lineTo(30, 4);
  path.lineTo(12, 25);
  path.close();
  context->drawFill(ColorPaint({0.2f, 0.3f, 0.4f, 0.5f}));
  context->drawRect(Rect::MakeXYWH(2, 3, 20, 10), Matrix::MakeTrans(4, 5), clip, ColorPaint({1, 0, 0, 1}),
                    nullptr);
  context->drawRect(Rect::MakeXYWH(2, 3, 20, 10), Matrix::MakeTrans(4, 5), clip, ColorPaint({1, 0, 0, 0.5f}),
                    &stroke);
  context->drawRRect(RRect{Rect::MakeXYWH(10, 10, 30, 30)}, Matrix::MakeScale(2), clip2,
                     ColorPaint({0, 1, 0, 1}, BlendMode::Screen), &stroke);
  context->drawPath(path, Matrix::MakeScale(2), clip2, ColorPaint({0, 0, 1, 1}));
  context->drawShape(shape, Matrix::I(), clip, ColorPaint({0, 0, 1, 1}), nullptr);
  context->drawImage(image, {}, Matrix::MakeTrans(7, 8), clip, WhitePaint());
  context->drawImageRect(image, Rect::MakeXYWH(1, 1, 5, 5), Rect::MakeXYWH(40, 40, 10, 10), {}, Matrix::I(),
                         clip, WhitePaint(), SrcRectConstraint::Strict, nullptr);
  context->drawLayer(layer, nullptr, Matrix::MakeTrans(1, 2), clip, ColorPaint({1, 1, 1, 0.5f}));
}

struct SceneFixture {
  std::shared_ptr<Image> image = TestImage::Make(16, 12);
  std::shared_ptr<Shape> shape = Shape::MakeFrom([] {
    Path p;
    p.addRect(Rect::MakeXYWH(50, 50, 10, 10));
    return p;
  }());
  std::shared_ptr<Picture> layer = [] {
    RecordingContext rc;
    rc.drawRect(Rect::MakeWH(4, 4), Matrix::I(), ClipStack(), WhitePaint(), nullptr);
    return rc.finishRecordingAsPicture();
  }();
};

TEST(PictureTest, PlaybackEqualsDirectDrawing) {
  SceneFixture f;
  DrawLog direct;
  DrawScene(&direct, f.image, f.shape, f.layer);
  RecordingContext recorder;
  DrawScene(&recorder, f.image, f.shape, f.layer);
  auto picture = recorder.finishRecordingAsPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->drawCount(), direct.calls.size());
  DrawLog replayed;
  picture->playback(&replayed);
  ASSERT_EQ(replayed.calls.size(), direct.calls.size());
  for (size_t i = 0; i < direct.calls.size(); ++i) {
    EXPECT_EQ(replayed.calls[i], direct.calls[i]) << "call " << i;
  }
  // Kept whole inside another picture, it still replays to the same calls.
  RecordingContext outer;
  outer.drawPicture(picture, Matrix::I(), ClipStack());
  DrawLog nested;
  outer.finishRecordingAsPicture()->playback(&nested);
  EXPECT_EQ(nested.calls, direct.calls);
}

TEST(PictureTest, PlaybackFoldsInTheCallersMatrixAndClip) {
  RecordingContext recorder;
  ClipStack recordedClip;
  recordedClip.clipRect(Rect::MakeLTRB(0, 0, 50, 50), Matrix::I(), false);
  recorder.drawRect(Rect::MakeWH(10, 10), Matrix::MakeScale(2), recordedClip, WhitePaint(), nullptr);
  recorder.drawFill(ColorPaint({1, 0, 0, 0.5f}));
  auto picture = recorder.finishRecordingAsPicture();

  const Matrix initial = Matrix::MakeTrans(100, 10);
  {
    DrawLog log;
    picture->playback(&log, initial, ClipStack());
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].matrix, Matrix::Concat(initial, Matrix::MakeScale(2)));
    EXPECT_EQ(log.calls[0].clipBounds, Rect::MakeLTRB(100, 10, 150, 60));
    EXPECT_EQ(log.calls[1].op, "fill");
  }
  {
    ClipStack callerClip;
    callerClip.clipRect(Rect::MakeLTRB(120, 0, 200, 30), Matrix::I(), false);
    DrawLog log;
    picture->playback(&log, initial, callerClip);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].clipBounds, Rect::MakeLTRB(120, 10, 150, 30));
    // A fill under a bounded caller clip covers that clip, not the whole plane.
    EXPECT_EQ(log.calls[1].op, "inverse-path");
    EXPECT_EQ(log.calls[1].clipBounds, Rect::MakeLTRB(120, 0, 200, 30));
  }
  {
    DrawLog log;
    int asked = 0;
    picture->playback(&log, Matrix::I(), ClipStack(), [&] { return ++asked > 3; });
    EXPECT_EQ(log.calls.size(), 1u);  // SetMatrix, SetClip, DrawRect, then stopped
    DrawLog none;
    picture->playback(&none, Matrix::I(), ClipStack(), [] { return true; });
    EXPECT_TRUE(none.calls.empty());
  }
}

TEST(PictureTest, BoundsHoldEveryDraw) {
  ClipStack bounded;
  bounded.clipRect(Rect::MakeLTRB(10, 10, 40, 40), Matrix::I(), false);
  ClipStack empty;
  empty.clipRect(Rect::MakeEmpty(), Matrix::I(), false);
  Path inverse;
  inverse.addRect(Rect::MakeWH(1, 1));
  inverse.setFillType(PathFillType::InverseWinding);
  Stroke stroke(4);
  struct BoundsCase {
    const char* name;
    std::function<void(RecordingContext&)> draw;
    Rect bounds;
    bool unbounded;
  };
  std::vector<BoundsCase> cases = {
      {"fill only",
       [](RecordingContext& rc) {
         rc.drawFill(ColorPaint({1, 0, 0, 1}));
       },
       Rect::MakeEmpty(), true},
      {"rect under an empty clip",
       [&](RecordingContext& rc) {
         rc.drawRect(Rect::MakeWH(5, 5), Matrix::I(), empty, WhitePaint(), nullptr);
       },
       Rect::MakeEmpty(), false},
      {"scaled rect",
       [&](RecordingContext& rc) {
         rc.drawRect(Rect::MakeXYWH(1, 2, 3, 4), Matrix::MakeScale(2), ClipStack(), WhitePaint(), nullptr);
       },
       Rect::MakeLTRB(2, 4, 8, 12), false},
      {"stroked rect",
       [&](RecordingContext& rc) {
         rc.drawRect(Rect::MakeXYWH(10, 10, 10, 10), Matrix::I(), ClipStack(), WhitePaint(), &stroke);
       },
       Rect::MakeLTRB(8, 8, 22, 22), false},
      {"rect limited by its clip",
       [&](RecordingContext& rc) {
         rc.drawRect(Rect::MakeLTRB(0, 20, 100, 30), Matrix::I(), bounded, WhitePaint(), nullptr);
       },
       Rect::MakeLTRB(10, 20, 40, 30), false},
      {"inverse path under a bounded clip",
       [&](RecordingContext& rc) { rc.drawPath(inverse, Matrix::I(), bounded, WhitePaint()); },
       Rect::MakeLTRB(10, 10, 40, 40), false},
      {"inverse path under an open clip",
       [&](RecordingContext& rc) { rc.drawPath(inverse, Matrix::I(), ClipStack(), WhitePaint()); },
       Rect::MakeLTRB(0, 0, 1, 1), true},
      {"images and a rect joined",
       [&](RecordingContext& rc) {
         rc.drawImage(TestImage::Make(8, 6), {}, Matrix::MakeTrans(-3, 0), ClipStack(), WhitePaint());
         rc.drawImageRect(TestImage::Make(8, 6), Rect::MakeWH(8, 6), Rect::MakeXYWH(50, 50, 16, 12), {},
                          Matrix::I(), ClipStack(), WhitePaint(), SrcRectConstraint::Fast, nullptr);
       },
       Rect::MakeLTRB(-3, 0, 66, 62), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext recorder;
    c.draw(recorder);
    auto picture = recorder.finishRecordingAsPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getBounds(), c.bounds);
    EXPECT_EQ(picture->hasUnboundedFill(), c.unbounded);
    // A picture drawn as a layer measures the same.
    RecordingContext outer;
    outer.drawLayer(picture, nullptr, Matrix::I(), ClipStack(), WhitePaint());
    if (!c.unbounded) EXPECT_EQ(outer.finishRecordingAsPicture()->getBounds(), c.bounds);
  }
}

TEST(PictureTest, BoundsAreComputedOnceAcrossThreads) {
  RecordingContext recorder;
  for (int i = 0; i < 200; ++i) {
    recorder.drawRect(Rect::MakeXYWH(static_cast<float>(i), 0, 1, 1), Matrix::I(), ClipStack(), WhitePaint(),
                      nullptr);
  }
  auto picture = recorder.finishRecordingAsPicture();
  std::vector<Rect> results(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] { results[t] = picture->getBounds(); });
  }
  for (auto& thread : threads) thread.join();
  for (const Rect& r : results) EXPECT_EQ(r, Rect::MakeLTRB(0, 0, 200, 1));
}

TEST(PictureTest, FirstDrawRecordReportsTheStateInForce) {
  RecordingContext recorder;
  Stroke stroke(2);
  recorder.drawRect(Rect::MakeWH(5, 5), Matrix::MakeTrans(3, 4), ClipStack(), ColorPaint({0, 1, 0, 1}),
                    &stroke);
  recorder.drawRect(Rect::MakeWH(5, 5), Matrix::I(), ClipStack(), ColorPaint({0, 0, 1, 1}), nullptr);
  auto picture = recorder.finishRecordingAsPicture();
  Matrix matrix;
  Paint paint;
  bool hasStroke = false;
  const PictureRecord* record = picture->getFirstDrawRecord(&matrix, nullptr, &paint, &hasStroke);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->type(), RecordType::DrawRect);
  EXPECT_EQ(matrix, Matrix::MakeTrans(3, 4));
  EXPECT_EQ(paint.getColor(), (Color{0, 1, 0, 1}));
  EXPECT_TRUE(hasStroke);
}

struct AsImageCase {
  const char* name;
  std::function<void(RecordingContext&, const std::shared_ptr<TestImage>&)> draw;
  bool withClipSize;
  bool found;
  Point offset;
  Rect subset;  // where in the drawn image the result starts and its size
};

TEST(PictureTest, AsImageFindsASingleUnchangedImage) {
  auto shaderPaint = [](const std::shared_ptr<Image>& image, TileMode mode) {
    Paint paint = WhitePaint();
    paint.setShader(ImageShader::Make(image, mode, TileMode::Clamp));
    return paint;
  };
  ClipStack aaClip;
  aaClip.clipRect(Rect::MakeLTRB(0.5f, 0, 10, 10), Matrix::I(), true);
  std::vector<AsImageCase> cases = {
      {"identity",
       [](RecordingContext& rc, auto image) {
         rc.drawImage(image, {}, Matrix::I(), ClipStack(), WhitePaint());
       },
       false,
       true,
       {0, 0},
       Rect::MakeWH(200, 200)},
      {"translated",
       [](RecordingContext& rc, auto image) {
         rc.drawImage(image, {}, Matrix::MakeTrans(10.5f, 3), ClipStack(), WhitePaint());
       },
       false,
       true,
       {10.5f, 3},
       Rect::MakeWH(200, 200)},
      {"scaled",
       [](RecordingContext& rc, auto image) {
         rc.drawImage(image, {}, Matrix::MakeScale(2), ClipStack(), WhitePaint());
       },
       false,
       false,
       {},
       {}},
      {"half alpha",
       [](RecordingContext& rc, auto image) {
         rc.drawImage(image, {}, Matrix::I(), ClipStack(), ColorPaint({1, 1, 1, 0.5f}));
       },
       false,
       false,
       {},
       {}},
      {"two draws",
       [](RecordingContext& rc, auto image) {
         rc.drawImage(image, {}, Matrix::I(), ClipStack(), WhitePaint());
         rc.drawImage(image, {}, Matrix::I(), ClipStack(), WhitePaint());
       },
       false,
       false,
       {},
       {}},
      {"alpha-only image with a red paint",
       [](RecordingContext& rc, auto) {
         rc.drawImage(TestImage::Make(200, 200, true), {}, Matrix::I(), ClipStack(),
                      ColorPaint({1, 0, 0, 1}));
       },
       false,
       false,
       {},
       {}},
      {"alpha-only image with white",
       [](RecordingContext& rc, auto) {
         rc.drawImage(TestImage::Make(200, 200, true), {}, Matrix::I(), ClipStack(), WhitePaint());
       },
       false,
       true,
       {0, 0},
       Rect::MakeWH(200, 200)},
      {"image shader filling the image's rectangle",
       [&](RecordingContext& rc, auto image) {
         rc.drawRect(Rect::MakeWH(200, 200), Matrix::I(), ClipStack(), shaderPaint(image, TileMode::Clamp),
                     nullptr);
       },
       false,
       true,
       {0, 0},
       Rect::MakeWH(200, 200)},
      {"image shader, rectangle one pixel short",
       [&](RecordingContext& rc, auto image) {
         rc.drawRect(Rect::MakeWH(200, 199), Matrix::I(), ClipStack(), shaderPaint(image, TileMode::Clamp),
                     nullptr);
       },
       false,
       false,
       {},
       {}},
      {"image shader, repeating",
       [&](RecordingContext& rc, auto image) {
         rc.drawRect(Rect::MakeWH(200, 200), Matrix::I(), ClipStack(), shaderPaint(image, TileMode::Repeat),
                     nullptr);
       },
       false,
       false,
       {},
       {}},
      {"image shader with a stroke",
       [&](RecordingContext& rc, auto image) {
         Stroke stroke(1);
         rc.drawRect(Rect::MakeWH(200, 200), Matrix::I(), ClipStack(), shaderPaint(image, TileMode::Clamp),
                     &stroke);
       },
       false,
       false,
       {},
       {}},
      {"part of the image at its own place",
       [](RecordingContext& rc, auto image) {
         rc.drawImageRect(image, Rect::MakeXYWH(20, 30, 40, 50), Rect::MakeXYWH(20, 30, 40, 50), {},
                          Matrix::I(), ClipStack(), WhitePaint(), SrcRectConstraint::Fast, nullptr);
       },
       false,
       true,
       {20, 30},
       Rect::MakeXYWH(20, 30, 40, 50)},
      {"cropped to the area drawn into",
       [](RecordingContext& rc, auto image) {
         rc.drawImage(image, {}, Matrix::MakeTrans(-50, -50), ClipStack(), WhitePaint());
       },
       true,
       true,
       {0, 0},
       Rect::MakeXYWH(50, 50, 100, 100)},
      {"crop off the pixel grid",
       [](RecordingContext& rc, auto image) {
         rc.drawImage(image, {}, Matrix::MakeTrans(-50.5f, -50), ClipStack(), WhitePaint());
       },
       true,
       false,
       {},
       {}},
      {"anti-aliased clip off the pixel grid",
       [&](RecordingContext& rc, auto image) { rc.drawImage(image, {}, Matrix::I(), aaClip, WhitePaint()); },
       false,
       false,
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = TestImage::Make(200, 200);
    RecordingContext recorder;
    c.draw(recorder, image);
    auto picture = recorder.finishRecordingAsPicture();
    ASSERT_NE(picture, nullptr);
    Point offset = {-1, -1};
    ISize clipSize = ISize::Make(100, 100);
    auto result = picture->asImage(&offset, nullptr, c.withClipSize ? &clipSize : nullptr);
    ASSERT_EQ(result != nullptr, c.found);
    if (!c.found) continue;
    EXPECT_EQ(offset, c.offset);
    auto* test = static_cast<TestImage*>(result.get());
    EXPECT_EQ(test->origin(), (Point{c.subset.left, c.subset.top}));
    EXPECT_EQ(result->width(), static_cast<int32_t>(c.subset.width()));
    EXPECT_EQ(result->height(), static_cast<int32_t>(c.subset.height()));
  }
  RecordingContext empty;
  empty.drawFill(ColorPaint({1, 0, 0, 0.5f}));
  EXPECT_EQ(empty.finishRecordingAsPicture()->asImage(), nullptr);
}

TEST(ClipStackTest, AsRectAnswersOnlyForWholePixelDeviceRects) {
  Rect out;
  ClipStack open;
  ASSERT_TRUE(open.asRect(nullptr, &out));
  EXPECT_EQ(out, Rect::MakeEmpty());

  ClipStack aa;
  aa.clipRect(Rect::MakeLTRB(0.5f, 0, 10, 10), Matrix::I(), true);
  EXPECT_FALSE(aa.asRect(nullptr, &out));

  ClipStack hard;
  hard.clipRect(Rect::MakeLTRB(0.5f, 0, 10, 10), Matrix::I(), false);
  ASSERT_TRUE(hard.asRect(nullptr, &out));
  EXPECT_EQ(out, Rect::MakeLTRB(1, 0, 10, 10));
  Matrix scale = Matrix::MakeScale(2);
  ASSERT_TRUE(hard.asRect(&scale, &out));
  EXPECT_EQ(out, Rect::MakeLTRB(2, 0, 20, 20));
  Matrix rotate;
  rotate.setRotate(30);
  EXPECT_FALSE(hard.asRect(&rotate, &out));

  ClipStack round;
  round.clipRRect(RRect{Rect::MakeWH(10, 10)}, Matrix::I(), false);
  Path circle;
  circle.addOval(Rect::MakeWH(10, 10));
  round.clipPath(circle, Matrix::I(), true);
  EXPECT_FALSE(round.asRect(nullptr, &out));
}

TEST(LayerPaintContextTest, MergesTheLayerPaintOnlyWhenTheDrawLeavesItsSource) {
  auto layerFilter = ColorFilter::Compose(nullptr, nullptr);
  Paint layer;
  layer.setColor({0.1f, 0.2f, 0.3f, 0.5f});
  layer.setBlendMode(BlendMode::Multiply);
  for (int m = 0; m <= static_cast<int>(BlendMode::PlusDarker); ++m) {
    auto mode = static_cast<BlendMode>(m);
    SCOPED_TRACE(m);
    bool forwarded = mode == BlendMode::Src || mode == BlendMode::SrcOver || mode == BlendMode::DstOver ||
                     mode == BlendMode::SrcOut || mode == BlendMode::DstATop || mode == BlendMode::Xor ||
                     mode == BlendMode::PlusLighter || mode == BlendMode::Screen;
    RecordingContext recorder;
    recorder.drawRect(Rect::MakeWH(4, 4), Matrix::MakeTrans(1, 1), ClipStack(),
                      ColorPaint({1, 0.5f, 0, 0.8f}, mode), nullptr);
    auto picture = recorder.finishRecordingAsPicture();
    DrawLog log;
    LayerPaintContext context(&log, layer);
    picture->playback(&context);
    EXPECT_EQ(context.drawn(), forwarded);
    ASSERT_EQ(log.calls.size(), forwarded ? 1u : 0u);
    if (!forwarded) continue;
    EXPECT_EQ(log.calls[0].blendMode, BlendMode::Multiply);
    EXPECT_FLOAT_EQ(log.calls[0].color.alpha, 0.4f);
    EXPECT_EQ(log.calls[0].color.red, 1.0f);
    EXPECT_EQ(log.calls[0].matrix, Matrix::MakeTrans(1, 1));
  }
}

}  // namespace
}  // namespace vexa
