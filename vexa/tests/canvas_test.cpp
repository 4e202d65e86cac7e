#include "vexa/src/core/canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "vexa/src/core/filter_image.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/scaled_image.h"
#include "vexa/src/core/subset_image.h"
#include "vexa/tests/draw_log.h"

namespace vexa {
namespace {

std::vector<std::string> OpsOf(const DrawLog& log) {
  std::vector<std::string> ops;
  for (const auto& call : log.calls) ops.push_back(call.op);
  return ops;
}

CanvasPaint Fill(Color color = {1, 1, 1, 1}) {
  CanvasPaint paint;
  paint.paint.setColor(color);
  return paint;
}

CanvasPaint StrokePaint(float width, LineCap cap = LineCap::Butt) {
  CanvasPaint paint;
  paint.style = PaintStyle::Stroke;
  paint.stroke = Stroke(width, cap);
  return paint;
}

TEST(CanvasTest, SaveCountsAndRestoreToCount) {
  DrawLog log;
  Canvas canvas(&log);
  EXPECT_EQ(canvas.save(), 0);
  EXPECT_EQ(canvas.save(), 1);
  EXPECT_EQ(canvas.getSaveCount(), 2);
  canvas.restoreToCount(5);
  EXPECT_EQ(canvas.getSaveCount(), 2);
  canvas.restoreToCount(1);
  EXPECT_EQ(canvas.getSaveCount(), 1);
  canvas.restoreToCount(-3);
  EXPECT_EQ(canvas.getSaveCount(), 0);
  canvas.restore();
  EXPECT_EQ(canvas.getSaveCount(), 0);

  // A restore brings back the matrix and the clip of its save.
  canvas.translate(5, 0);
  canvas.save();
  canvas.scale(2, 2);
  canvas.clipRect(Rect::MakeWH(10, 10));
  ASSERT_TRUE(canvas.getClipBounds().has_value());
  EXPECT_EQ(*canvas.getClipBounds(), Rect::MakeLTRB(5, 0, 25, 20));
  canvas.restore();
  EXPECT_EQ(canvas.getMatrix(), Matrix::MakeTrans(5, 0));
  EXPECT_FALSE(canvas.getClipBounds().has_value());
}

struct DispatchCase {
  const char* name;
  std::function<void(Canvas&)> draw;
  std::vector<std::string> ops;
};

TEST(CanvasTest, PicksTheCheapestPrimitive) {
  auto path = [](std::function<void(Path&)> build) {
    Path p;
    build(p);
    return p;
  };
  RRect mixed;
  Point mixedRadii[4] = {{0.2f, 0.2f}, {10, 10}, {10, 10}, {10, 10}};
  mixed.setRectRadii(Rect::MakeWH(50, 50), mixedRadii);
  RRect tiny;
  tiny.setRectXY(Rect::MakeWH(50, 50), 0.2f, 0.2f);
  RRect round;
  round.setRectXY(Rect::MakeWH(50, 50), 10, 10);
  std::vector<DispatchCase> cases = {
      {"rect", [](Canvas& c) { c.drawRect(Rect::MakeWH(5, 5), Fill()); }, {"rect"}},
      {"filled empty rect", [](Canvas& c) { c.drawRect(Rect::MakeLTRB(3, 0, 3, 10), Fill()); }, {}},
      {"stroked empty rect",
       [](Canvas& c) { c.drawRect(Rect::MakeLTRB(3, 0, 3, 10), StrokePaint(2)); },
       {"shape"}},
      {"rrect with tiny corners", [&](Canvas& c) { c.drawRRect(tiny, Fill()); }, {"rect"}},
      {"rrect with one tiny corner", [&](Canvas& c) { c.drawRRect(mixed, Fill()); }, {"path"}},
      {"rrect", [&](Canvas& c) { c.drawRRect(round, Fill()); }, {"rrect"}},
      {"rrect under a zero scale",
       [&](Canvas& c) {
         c.scale(0, 0);
         c.drawRRect(round, Fill());
       },
       {}},
      {"rrect stroked wider than its corners",
       [&](Canvas& c) { c.drawRRect(round, StrokePaint(30)); },
       {"shape"}},
      {"circle", [](Canvas& c) { c.drawCircle(10, 10, 5, Fill()); }, {"rrect"}},
      {"horizontal line", [](Canvas& c) { c.drawLine(0, 5, 10, 5, StrokePaint(2)); }, {"rect"}},
      {"vertical round-capped line",
       [](Canvas& c) { c.drawLine(5, 0, 5, 10, StrokePaint(2, LineCap::Round)); },
       {"rrect"}},
      {"diagonal line", [](Canvas& c) { c.drawLine(0, 0, 10, 10, StrokePaint(2)); }, {"shape"}},
      {"hairline", [](Canvas& c) { c.drawLine(0, 5, 10, 5, StrokePaint(0)); }, {"shape"}},
      {"path that is a rect",
       [&](Canvas& c) { c.drawPath(path([](Path& p) { p.addRect(Rect::MakeWH(4, 4)); }), Fill()); },
       {"rect"}},
      {"path that is an inverse rect",
       [&](Canvas& c) {
         c.drawPath(path([](Path& p) {
                      p.addRect(Rect::MakeWH(4, 4));
                      p.setFillType(PathFillType::InverseWinding);
                    }),
                    Fill());
       },
       {"inverse-path"}},
      {"path that is an oval",
       [&](Canvas& c) { c.drawPath(path([](Path& p) { p.addOval(Rect::MakeWH(8, 4)); }), Fill()); },
       {"rrect"}},
      {"path that is one line, filled",
       [&](Canvas& c) {
         c.drawPath(path([](Path& p) {
                      p.moveTo(0, 0);
                      p.lineTo(5, 5);
                    }),
                    Fill());
       },
       {}},
      {"path that is one line, stroked",
       [&](Canvas& c) {
         c.drawPath(path([](Path& p) {
                      p.moveTo(0, 0);
                      p.lineTo(5, 0);
                    }),
                    StrokePaint(1));
       },
       {"rect"}},
      {"general path filled and stroked",
       [&](Canvas& c) {
         Path tri = path([](Path& p) {
           p.moveTo(0, 0);
           p.lineTo(5, 0);
           p.lineTo(0, 5);
           p.close();
         });
         c.drawPath(tri, Fill());
         c.drawPath(tri, StrokePaint(1));
       },
       {"path", "shape"}},
      {"empty winding path", [](Canvas& c) { c.drawPath(Path(), Fill()); }, {}},
      {"empty inverse path, open clip",
       [](Canvas& c) {
         Path p;
         p.setFillType(PathFillType::InverseEvenOdd);
         c.drawPath(p, Fill());
       },
       {"fill"}},
      {"empty inverse path, bounded clip",
       [](Canvas& c) {
         c.clipRect(Rect::MakeWH(10, 10));
         Path p;
         p.setFillType(PathFillType::InverseEvenOdd);
         c.drawPath(p, Fill());
       },
       {"inverse-path"}},
      {"clear under an empty clip",
       [](Canvas& c) {
         c.clipRect(Rect::MakeEmpty());
         c.clear();
       },
       {}},
      {"path shape and matrix shape",
       [&](Canvas& c) {
         auto shape = Shape::MakeFrom(path([](Path& p) { p.addRect(Rect::MakeWH(4, 4)); }));
         c.drawShape(shape, Fill());
         c.drawShape(Shape::ApplyMatrix(shape, Matrix::MakeScale(2)), Fill());
       },
       {"rect", "rect"}},
      {"image, image at a point, image rect",
       [](Canvas& c) {
         auto image = TestImage::Make(4, 4);
         c.drawImage(image);
         c.drawImage(image, 3, 4);
         c.drawImageRect(image, Rect::MakeWH(4, 4), Rect::MakeWH(8, 8));
         c.drawImageRect(image, Rect::MakeWH(4, 4), Rect::MakeEmpty());
         c.drawImage(nullptr);
       },
       {"image", "image", "image-rect-scaled"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawLog log;
    Canvas canvas(&log);
    c.draw(canvas);
    EXPECT_EQ(OpsOf(log), c.ops);
  }
}

TEST(CanvasTest, PassesMatrixClipPaintAndStroke) {
  DrawLog log;
  Canvas canvas(&log);
  canvas.translate(10, 20);
  canvas.clipRect(Rect::MakeWH(100, 100));
  canvas.drawRect(Rect::MakeWH(5, 5), StrokePaint(3));
  auto image = TestImage::Make(4, 4);
  CanvasPaint tinted = Fill({1, 0, 0, 1});
  canvas.drawImage(image, 3, 4, {}, &tinted);
  auto shape = Shape::MakeFrom([] {
    Path p;
    p.addRect(Rect::MakeWH(4, 4));
    return p;
  }());
  canvas.drawShape(Shape::ApplyMatrix(shape, Matrix::MakeScale(2)), Fill());
  canvas.drawColor({0, 0, 1, 1}, BlendMode::Multiply);
  ASSERT_EQ(log.calls.size(), 4u);
  EXPECT_EQ(log.calls[0].matrix, Matrix::MakeTrans(10, 20));
  EXPECT_EQ(log.calls[0].clipBounds, Rect::MakeLTRB(10, 20, 110, 120));
  EXPECT_TRUE(log.calls[0].stroked);
  EXPECT_EQ(log.calls[0].stroke.width, 3);
  EXPECT_EQ(log.calls[1].matrix, Matrix::MakeTrans(13, 24));
  EXPECT_EQ(log.calls[1].color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(log.calls[2].matrix, Matrix::Concat(Matrix::MakeTrans(10, 20), Matrix::MakeScale(2)));
  EXPECT_EQ(log.calls[2].geometry, Rect::MakeWH(4, 4));
  EXPECT_EQ(log.calls[3].op, "inverse-path");
  EXPECT_EQ(log.calls[3].blendMode, BlendMode::Multiply);
  EXPECT_FALSE(log.calls[3].antiAlias);
}

TEST(CanvasTest, ClipPathUsesTheSimplestForm) {
  struct ClipCase {
    const char* name;
    Path path;
    ClipGeometry::Kind kind;
  };
  Path rect;
  rect.addRect(Rect::MakeLTRB(1, 2, 30, 40));
  Path inverse = rect;
  inverse.setFillType(PathFillType::InverseWinding);
  Path oval;
  oval.addOval(Rect::MakeWH(20, 10));
  Path tri;
  tri.moveTo(0, 0);
  tri.lineTo(10, 0);
  tri.lineTo(0, 10);
  tri.close();
  std::vector<ClipCase> cases = {{"rect", rect, ClipGeometry::Kind::Rect},
                                 {"inverse rect", inverse, ClipGeometry::Kind::Path},
                                 {"oval", oval, ClipGeometry::Kind::RRect},
                                 {"triangle", tri, ClipGeometry::Kind::Path}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawLog log;
    Canvas canvas(&log);
    canvas.clipPath(c.path, true);
    ASSERT_FALSE(canvas.getClipStack().elements().empty());
    EXPECT_EQ(canvas.getClipStack().elements().back().geometry.kind(), c.kind);
  }
}

TEST(CanvasTest, LayersReplayOneDrawThroughThePaintOrDrawOffscreen) {
  struct LayerCase {
    const char* name;
    int draws;
    BlendMode drawMode;
    std::vector<std::string> ops;
  };
  std::vector<LayerCase> cases = {
      {"one opaque rect", 1, BlendMode::SrcOver, {"rect"}},
      {"two rects", 2, BlendMode::SrcOver, {"layer"}},
      {"one rect in a mode that needs the layer", 1, BlendMode::SrcIn, {"layer"}},
      {"one rect cleared", 1, BlendMode::Clear, {"layer"}},
      {"nothing drawn", 0, BlendMode::SrcOver, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawLog log;
    Canvas canvas(&log);
    canvas.translate(7, 0);
    EXPECT_EQ(canvas.saveLayerAlpha(0.5f), 0);
    for (int i = 0; i < c.draws; ++i) {
      CanvasPaint paint = Fill({0, 1, 0, 1});
      paint.paint.setBlendMode(c.drawMode);
      canvas.drawRect(Rect::MakeXYWH(static_cast<float>(i), 0, 5, 5), paint);
    }
    EXPECT_TRUE(log.calls.empty());  // nothing reaches the target while the layer is open
    canvas.restore();
    EXPECT_EQ(canvas.drawContext(), &log);
    EXPECT_EQ(OpsOf(log), c.ops);
    if (c.ops == std::vector<std::string>{"rect"}) {
      EXPECT_EQ(log.calls[0].color, (Color{0, 1, 0, 0.5f}));
      EXPECT_EQ(log.calls[0].matrix, Matrix::MakeTrans(7, 0));
    }
    if (c.ops == std::vector<std::string>{"layer"}) {
      EXPECT_EQ(log.calls[0].color.alpha, 0.5f);
      EXPECT_EQ(log.calls[0].matrix, Matrix::I());
    }
  }
}

TEST(CanvasTest, UnrestoredLayersAreDroppedUndrawn) {
  DrawLog log;
  {
    Canvas canvas(&log);
    canvas.saveLayerAlpha(1);
    canvas.saveLayer(nullptr);
    canvas.drawRect(Rect::MakeWH(5, 5), Fill());
    canvas.resetStateStack();
    EXPECT_EQ(canvas.drawContext(), &log);
    EXPECT_EQ(canvas.getSaveCount(), 0);
    canvas.saveLayer(nullptr);
    canvas.drawRect(Rect::MakeWH(5, 5), Fill());
  }
  EXPECT_TRUE(log.calls.empty());
}

TEST(CanvasTest, RecordedCanvasReplaysAsDrawnDirectly) {
  auto scene = [](Canvas& canvas) {
    canvas.translate(3, 4);
    canvas.drawRect(Rect::MakeWH(10, 10), Fill({1, 0, 0, 1}));
    canvas.save();
    canvas.clipRect(Rect::MakeWH(50, 50));
    canvas.scale(2, 2);
    canvas.drawCircle(5, 5, 4, StrokePaint(1));
    canvas.drawLine(0, 0, 20, 3, StrokePaint(2, LineCap::Square));
    canvas.saveLayerAlpha(0.25f);
    canvas.drawRect(Rect::MakeWH(3, 3), Fill());
    canvas.restore();
    canvas.restore();
    canvas.drawImage(TestImage::Make(6, 6), 1, 1);
  };
  DrawLog direct;
  {
    Canvas canvas(&direct);
    scene(canvas);
  }
  RecordingContext recorder;
  {
    Canvas canvas(&recorder);
    scene(canvas);
  }
  DrawLog replayed;
  recorder.finishRecordingAsPicture()->playback(&replayed);
  ASSERT_EQ(replayed.calls.size(), direct.calls.size());
  for (size_t i = 0; i < direct.calls.size(); ++i) {
    DrawCall a = direct.calls[i];
    DrawCall b = replayed.calls[i];
    a.object = b.object = nullptr;  // images and shapes are distinct objects per run
    EXPECT_EQ(b, a) << "call " << i;
  }
}

TEST(CanvasTest, SubsetImagesDrawTheirSourcesPart) {
  auto source = TestImage::Make(40, 30);
  auto subset = SubsetImage::MakeFrom(source, Rect::MakeLTRB(10, 5, 30, 25));
  auto mipmappedSource = std::make_shared<ScaledImage>(source, 80, 60, SamplingOptions{}, true);
  auto mipmappedSubset = SubsetImage::MakeFrom(mipmappedSource, Rect::MakeLTRB(10, 5, 30, 25));
  struct Case {
    const char* name;
    std::function<void(Canvas&)> draw;
    const char* op;
    const Image* drawn;
  };
  const Case cases[] = {
      {"whole subset", [&](Canvas& c) { c.drawImage(subset); }, "image-rect-scaled", source.get()},
      {"fast part", [&](Canvas& c) { c.drawImageRect(subset, Rect::MakeWH(20, 20), Rect::MakeWH(20, 20)); },
       "image-rect-scaled", source.get()},
      {"strict part inside by half a pixel",
       [&](Canvas& c) {
         c.drawImageRect(subset, Rect::MakeLTRB(1, 1, 19, 19), Rect::MakeWH(18, 18), {}, nullptr,
                         SrcRectConstraint::Strict);
       },
       "image-rect-scaled", source.get()},
      {"strict part touching the edge",
       [&](Canvas& c) {
         c.drawImageRect(subset, Rect::MakeLTRB(0, 1, 19, 19), Rect::MakeLTRB(0, 1, 19, 19), {}, nullptr,
                         SrcRectConstraint::Strict);
       },
       "image-rect", subset.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawLog log;
    Canvas canvas(&log);
    c.draw(canvas);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].op, c.op);
    EXPECT_EQ(log.calls[0].object, c.drawn);
  }
  // With mipmaps the subset draws itself: its own texture is mipmapped.
  DrawLog log;
  Canvas canvas(&log);
  canvas.drawImage(mipmappedSubset);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].op, "image");
  EXPECT_EQ(log.calls[0].object, mipmappedSubset.get());
}

TEST(CanvasTest, FilteredLayerOfOneImageDrawsTheFilteredImage) {
  DrawLog log;
  Canvas canvas(&log);
  canvas.translate(100, 200);
  CanvasPaint layerPaint;
  layerPaint.imageFilter = std::make_shared<OutsetFilter>(10, 10, 10, 10);
  auto image = TestImage::Make(8, 8);
  canvas.saveLayer(&layerPaint);
  canvas.drawImage(image, 5, 6);
  canvas.restore();
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].op, "image");
  const auto* drawn = static_cast<const Image*>(log.calls[0].object);
  ASSERT_EQ(drawn->type(), Image::kFilter);
  EXPECT_EQ(static_cast<const FilterImage*>(drawn)->source(), image);
  EXPECT_EQ(drawn->width(), 28);
  // The filtered image's origin lies 10 pixels above and left of the image.
  EXPECT_EQ(log.calls[0].matrix, Matrix::MakeTrans(95, 196));

  // A filter whose output cannot be measured draws nothing.
  DrawLog failed;
  Canvas failing(&failed);
  layerPaint.imageFilter = std::make_shared<OutsetFilter>(std::numeric_limits<float>::infinity(), 0, 0, 0);
  failing.saveLayer(&layerPaint);
  failing.drawImage(image, 5, 6);
  failing.restore();
  EXPECT_TRUE(failed.calls.empty());
}

}  // namespace
}  // namespace vexa
