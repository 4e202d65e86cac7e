#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/layers/background_blur_style.h"
#include "vexa/src/layers/blur_filter.h"
#include "vexa/src/layers/drop_shadow_style.h"
#include "vexa/src/layers/inner_shadow_style.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_filter.h"
#include "vexa/src/layers/picture_contour.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/svg_oracles.h"
#include "vexa/tests/test_fill_layer.h"

namespace vexa {
namespace {

using FillLayer = TestFillLayer;

const Color kRed = {0.9f, 0.1f, 0.1f, 1};
const Color kTeal = {0.2f, 0.6f, 0.55f, 1};
const Rect kContent = Rect::MakeLTRB(8, 8, 56, 56);
const Rect kMaskRect = Rect::MakeLTRB(20, 4, 44, 60);

void CairoRect(cairo_t* cr, const Rect& rect, const Color& color) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr);
}

// --- masks ----------------------------------------------------------------------------------------

struct MaskRow {
  std::string name;
  int maskType;
  Color maskColor;
  bool emptyMask;
  // Coverage the cairo mask gives inside the mask rectangle and outside it.
  double inside;
  double outside;
};

double Luma(const Color& c) {
  return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
}

// Every mask type over a teal backdrop: the masked red square as cairo_mask draws it with the
// coverage each type gives (contours ignore the mask's alpha, luminance masks read its luma,
// inverse types take the complement; a mask that draws nothing hides or keeps everything).
TEST(LayerMaskTest, MaskTypesMatchCairoMask) {
  const Color black = {0, 0, 0, 1};
  const Color halfBlack = {0, 0, 0, 0.5f};
  const Color orange = {1, 0.6f, 0.2f, 1};
  const double orangeLuma = Luma(orange);
  const std::vector<MaskRow> rows = {
      {"alpha", 0, black, false, 1, 0},
      {"alpha, translucent mask", 0, halfBlack, false, 0.5, 0},
      {"contour, translucent mask", 1, halfBlack, false, 1, 0},
      {"luminance", 2, orange, false, orangeLuma, 0},
      {"inverse alpha", 3, black, false, 0, 1},
      {"inverse contour, translucent mask", 4, halfBlack, false, 0, 1},
      {"inverse luminance", 5, orange, false, 1 - orangeLuma, 1},
      {"out-of-range type acts as alpha", 7, halfBlack, false, 0.5, 0},
      {"alpha, empty mask", 0, black, true, 0, 0},
      {"inverse alpha, empty mask", 3, black, true, 1, 1},
  };
  for (const auto& row : rows) {
    auto gpuCase = CanvasCase(
        "mask " + row.name,
        [row](Canvas* canvas) {
          auto top = Layer::Make();
          top->addChild(FillLayer::Make(Rect::MakeWH(64, 64), kTeal));
          auto masked = FillLayer::Make(kContent, kRed);
          std::shared_ptr<Layer> mask =
              row.emptyMask ? Layer::Make()
                            : std::shared_ptr<Layer>(FillLayer::Make(kMaskRect, row.maskColor));
          masked->setMaskType(row.maskType);
          masked->setMask(mask);
          top->addChild(masked);
          top->draw(canvas);
        },
        [row](cairo_t* cr) {
          CairoRect(cr, Rect::MakeWH(64, 64), kTeal);
          cairo_push_group(cr);
          CairoRect(cr, kContent, kRed);
          cairo_pattern_t* content = cairo_pop_group(cr);
          cairo_push_group(cr);
          cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
          cairo_set_source_rgba(cr, 0, 0, 0, row.outside);
          cairo_paint(cr);
          cairo_set_source_rgba(cr, 0, 0, 0, row.inside);
          cairo_rectangle(cr, kMaskRect.left, kMaskRect.top, kMaskRect.width(), kMaskRect.height());
          cairo_fill(cr);
          cairo_pattern_t* mask = cairo_pop_group(cr);
          cairo_set_source(cr, content);
          cairo_mask(cr, mask);
          cairo_pattern_destroy(mask);
          cairo_pattern_destroy(content);
        });
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << row.name;
  }
}

// Opaque geometry becomes a clip path; the other masks are image masks that send the layer
// offscreen.
TEST(LayerMaskTest, OpaqueGeometryBecomesAClipPath) {
  struct Row {
    int maskType;
    Color color;
    bool clipPath;
  };
  const std::vector<Row> rows = {
      {0, {0, 0, 0, 1}, true},  {0, {0, 0, 0, 0.5f}, false}, {1, {0, 0, 0, 0.5f}, true},
      {2, {0, 0, 0, 1}, false}, {3, {0, 0, 0, 1}, false},    {4, {0, 0, 0, 1}, false},
  };
  for (const auto& row : rows) {
    auto masked = FillLayer::Make(kContent, kRed);
    masked->setMaskType(row.maskType);
    masked->setMask(FillLayer::Make(kMaskRect, row.color));
    LayerDrawParams params;
    const LayerMask mask = masked->buildMask(params, 2.0f, std::nullopt);
    SCOPED_TRACE(row.maskType);
    EXPECT_EQ(mask.maskFilter == nullptr, row.clipPath);
    if (row.clipPath) EXPECT_EQ(mask.path.getBounds(), kMaskRect);
  }
}

// --- contour extraction ---------------------------------------------------------------------------

std::shared_ptr<Picture> Record(const std::function<void(Canvas*)>& draw) {
  PictureRecorder recorder;
  draw(recorder.beginRecording());
  return recorder.finishRecordingAsPicture();
}

TEST(PictureContourTest, ExtractsOpaqueGeometryOnly) {
  CanvasPaint opaque;
  CanvasPaint translucent;
  translucent.paint.setAlpha(0.5f);
  CanvasPaint stroke;
  stroke.style = PaintStyle::Stroke;
  stroke.stroke.width = 4;
  struct Row {
    std::string name;
    std::function<void(Canvas*)> draw;
    bool extracted;
    Rect bounds;
  };
  const std::vector<Row> rows = {
      {"rect inside a clip stays whole",
       [&](Canvas* c) {
         c->clipRect(Rect::MakeWH(100, 100));
         c->drawRect(Rect::MakeLTRB(10, 10, 30, 30), opaque);
       },
       true, Rect::MakeLTRB(10, 10, 30, 30)},
      {"rect across the clip edge is cut",
       [&](Canvas* c) {
         c->clipRect(Rect::MakeWH(20, 20));
         c->drawRect(Rect::MakeLTRB(10, 10, 30, 30), opaque);
       },
       true, Rect::MakeLTRB(10, 10, 20, 20)},
      {"stroke gives its outline", [&](Canvas* c) { c->drawRect(Rect::MakeLTRB(10, 10, 30, 30), stroke); },
       true, Rect::MakeLTRB(8, 8, 32, 32)},
      {"two rects unite",
       [&](Canvas* c) {
         c->drawRect(Rect::MakeLTRB(0, 0, 10, 10), opaque);
         c->drawRect(Rect::MakeLTRB(20, 0, 30, 10), opaque);
       },
       true, Rect::MakeLTRB(0, 0, 30, 10)},
      {"translucent fill fails",
       [&](Canvas* c) { c->drawRect(Rect::MakeLTRB(0, 0, 10, 10), translucent); },
       false,
       {}},
      {"30 records",
       [&](Canvas* c) {
         for (int i = 0; i < 30; ++i) c->drawRect(Rect::MakeXYWH(i * 2.0f, 0, 1, 1), opaque);
       },
       true, Rect::MakeLTRB(0, 0, 59, 1)},
      {"31 records",
       [&](Canvas* c) {
         for (int i = 0; i < 31; ++i) c->drawRect(Rect::MakeXYWH(i * 2.0f, 0, 1, 1), opaque);
       },
       false,
       {}},
  };
  for (const auto& row : rows) {
    Path path;
    const bool extracted = ExtractPictureContour(Record(row.draw), &path);
    EXPECT_EQ(extracted, row.extracted) << row.name;
    if (extracted && row.extracted) EXPECT_EQ(path.getBounds(), row.bounds) << row.name;
  }
  CanvasPaint fill;
  Path all;
  ASSERT_TRUE(ExtractPictureContour(Record([&](Canvas* c) { c->drawPaint(fill); }), &all));
  EXPECT_TRUE(all.isInverseFillType());
  EXPECT_FALSE(ExtractPictureContour(nullptr, &all));
}

// --- filters and styles against SVG renderers -----------------------------------------------------

// A layer filter made of one image filter, scaled by the drawing scale.
class InnerShadowTestFilter final : public LayerFilter {
 protected:
  std::shared_ptr<ImageFilter> onCreateImageFilter(float scale) override {
    return ImageFilter::InnerShadow(3 * scale, 4 * scale, 2 * scale, 2 * scale, {0, 0, 0.2f, 0.8f});
  }
};

struct OracleRow {
  std::string name;
  std::function<void(Layer* top, Layer* subject)> setUp;
  // SVG drawn after the teal backdrop.
  std::string svg;
  int flatTolerance = 3;
  int edgeTolerance = 24;
  double meanTolerance = 1.0;
};

std::string SvgColor(const Color& c) {
  char text[64];
  std::snprintf(text, sizeof(text), "rgb(%d,%d,%d)", static_cast<int>(std::lround(c.red * 255)),
                static_cast<int>(std::lround(c.green * 255)), static_cast<int>(std::lround(c.blue * 255)));
  return text;
}

const char kFilterRegion[] = "filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"64\" height=\"64\"";

std::string Stripes() {
  std::string stripes;
  for (int i = 0; i < 8; ++i) {
    stripes += "<rect x=\"" + std::to_string(i * 8) + "\" y=\"0\" width=\"4\" height=\"64\" fill=\"white\"/>";
  }
  return stripes;
}

// Layer filters and styles drawn by the layer tree match rsvg-convert and resvg rendering the same
// effect as an SVG filter chain.
TEST(LayerEffectsTest, FiltersAndStylesMatchSvgRenderers) {
  const bool resvg = ResvgAvailable();
  const std::string red = SvgColor(kRed);
  const std::string square = "<rect x=\"16\" y=\"16\" width=\"32\" height=\"32\" fill=\"" + red + "\"";
  const std::string filterOpen = std::string("<filter id=\"f\" ") + kFilterRegion + ">";
  // The SVG renderers blur with three box passes, whose profile is flatter than a Gaussian's: the
  // blurred rows allow a mean difference of 3/255 (the Gaussian itself is checked against a
  // double-precision one in the blur filter's own tests).
  const std::vector<OracleRow> rows = {
      {"blur filter", [](Layer*, Layer* subject) { subject->setFilters({BlurFilter::Make(4, 4)}); },
       filterOpen + "<feGaussianBlur stdDeviation=\"4\"/></filter>" + square + " filter=\"url(#f)\"/>", 3, 24,
       3.0},
      {"blur filter, one axis", [](Layer*, Layer* subject) { subject->setFilters({BlurFilter::Make(5, 0)}); },
       filterOpen + "<feGaussianBlur stdDeviation=\"5 0\"/></filter>" + square + " filter=\"url(#f)\"/>", 3,
       24, 3.0},
      {"drop shadow style",
       [](Layer*, Layer* subject) {
         subject->setLayerStyles({DropShadowStyle::Make(4, 6, 3, 3, {0, 0, 0.2f, 0.7f}, true)});
       },
       filterOpen +
           "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/><feOffset dx=\"4\" dy=\"6\" result=\"m\"/>"
           "<feFlood flood-color=\"rgb(0,0,51)\" flood-opacity=\"0.7\"/><feComposite operator=\"in\" "
           "in2=\"m\"/>"
           "</filter>" +
           square + " filter=\"url(#f)\"/>" + square + "/>"},
      {"inner shadow style",
       [](Layer*, Layer* subject) {
         subject->setLayerStyles({InnerShadowStyle::Make(3, 4, 2, 2, {0, 0, 0.2f, 0.8f})});
       },
       filterOpen +
           "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"2\"/><feOffset dx=\"3\" dy=\"4\" result=\"m\"/>"
           "<feFlood flood-color=\"rgb(0,0,51)\" flood-opacity=\"0.8\"/>"
           "<feComposite operator=\"out\" in2=\"m\"/><feComposite operator=\"in\" in2=\"SourceAlpha\"/>"
           "</filter>" +
           square + "/>" + square + " filter=\"url(#f)\"/>"},
      {"inner shadow image filter over its source",
       [](Layer*, Layer* subject) { subject->setFilters({std::make_shared<InnerShadowTestFilter>()}); },
       filterOpen +
           "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"2\"/><feOffset dx=\"3\" dy=\"4\" result=\"m\"/>"
           "<feFlood flood-color=\"rgb(0,0,51)\" flood-opacity=\"0.8\"/>"
           "<feComposite operator=\"out\" in2=\"m\"/><feComposite operator=\"in\" in2=\"SourceAlpha\"/>"
           "</filter>" +
           square + "/>" + square + " filter=\"url(#f)\"/>"},
      // A spread moves the contour's edge before the blur: feMorphology on the SVG side.
      {"inner shadow style with spread",
       [](Layer*, Layer* subject) {
         auto style = InnerShadowStyle::Make(3, 4, 2, 2, {0, 0, 0.2f, 0.8f});
         style->setSpread(3);
         subject->setLayerStyles({style});
       },
       filterOpen +
           "<feMorphology in=\"SourceAlpha\" operator=\"erode\" radius=\"3\"/>"
           "<feGaussianBlur stdDeviation=\"2\"/><feOffset dx=\"3\" dy=\"4\" result=\"m\"/>"
           "<feFlood flood-color=\"rgb(0,0,51)\" flood-opacity=\"0.8\"/>"
           "<feComposite operator=\"out\" in2=\"m\"/><feComposite operator=\"in\" in2=\"SourceAlpha\"/>"
           "</filter>" +
           square + "/>" + square + " filter=\"url(#f)\"/>",
       // resvg's eroded edge lies a pixel off rsvg-convert's at one corner.
       3, 48},
      {"inner shadow style spread over the whole shape",
       [](Layer*, Layer* subject) {
         auto style = InnerShadowStyle::Make(3, 4, 2, 2, {0, 0, 0.2f, 0.8f});
         style->setSpread(20);
         subject->setLayerStyles({style});
       },
       square + "/>" +
           "<rect x=\"16\" y=\"16\" width=\"32\" height=\"32\" fill=\"rgb(0,0,51)\" "
           "fill-opacity=\"0.8\"/>"},
      {"drop shadow style with spread",
       [](Layer*, Layer* subject) {
         auto style = DropShadowStyle::Make(4, 6, 3, 3, {0, 0, 0.2f, 0.7f}, true);
         style->setSpread(3);
         subject->setLayerStyles({style});
       },
       filterOpen +
           "<feMorphology in=\"SourceAlpha\" operator=\"dilate\" radius=\"3\"/>"
           "<feGaussianBlur stdDeviation=\"3\"/><feOffset dx=\"4\" dy=\"6\" result=\"m\"/>"
           "<feFlood flood-color=\"rgb(0,0,51)\" flood-opacity=\"0.7\"/><feComposite operator=\"in\" "
           "in2=\"m\"/>"
           "</filter>" +
           square + " filter=\"url(#f)\"/>" + square + "/>"},
      // The style blurs the backdrop under the content only (outside it the blur's decal edge reads
      // transparency) and shows it with the content's coverage.
      {"background blur style",
       [](Layer* top, Layer* subject) {
         for (int i = 0; i < 8; ++i) {
           top->addChildAt(FillLayer::Make(Rect::MakeXYWH(i * 8.0f, 0, 4, 64), {1, 1, 1, 1}), 1 + i);
         }
         subject->setLayerStyles({BackgroundBlurStyle::Make(3, 3)});
         static_cast<FillLayer*>(subject)->setBox(Rect::MakeLTRB(16, 16, 48, 48), {0.9f, 0.1f, 0.1f, 0.3f});
       },
       filterOpen + "<feGaussianBlur stdDeviation=\"3\"/></filter>" +
           "<clipPath id=\"c\"><rect x=\"16\" y=\"16\" width=\"32\" height=\"32\"/></clipPath>" + Stripes() +
           "<g clip-path=\"url(#c)\" opacity=\"0.3\"><g filter=\"url(#f)\"><g clip-path=\"url(#c)\"><rect "
           "width=\"64\" height=\"64\" fill=\"" +
           SvgColor(kTeal) + "\"/>" + Stripes() + "</g></g></g>" +
           "<rect x=\"16\" y=\"16\" width=\"32\" height=\"32\" fill=\"" + red + "\" fill-opacity=\"0.3\"/>",
       // Within 6 pixels of the square's edge, where the blur reads the transparency around the
       // backdrop's crop, the box passes and the Gaussian differ by up to 37/255.
       3, 40, 3.0},
  };
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  // Drawn onto the GPU surface, and recorded first (no surface, so no GPU context: offscreen
  // images go through pictures and background styles read a background drawn on the spot).
  for (const auto& row : rows)
    for (bool recorded : {false, true}) {
      SCOPED_TRACE(row.name + (recorded ? ", recorded" : ""));
      auto gpuCase = CanvasCase(
          row.name,
          [row, recorded](Canvas* canvas) {
            auto top = Layer::Make();
            top->addChild(FillLayer::Make(Rect::MakeWH(64, 64), kTeal));
            auto subject = FillLayer::Make(Rect::MakeLTRB(16, 16, 48, 48), kRed);
            top->addChild(subject);
            row.setUp(top.get(), subject.get());
            if (!recorded) {
              top->draw(canvas);
              return;
            }
            PictureRecorder recorder;
            Canvas* recording = recorder.beginRecording();
            recording->clipRect(Rect::MakeWH(64, 64));
            top->draw(recording);
            canvas->drawPicture(recorder.finishRecordingAsPicture());
          },
          nullptr);
      const auto pixels = RenderGPUCase(scope, gpuCase);
      ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
      const std::string svg =
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><rect width=\"64\" "
          "height=\"64\" "
          "fill=\"" +
          SvgColor(kTeal) + "\"/>" + row.svg + "</svg>";
      std::vector<std::pair<const char*, std::vector<uint8_t>>> oracles = {
          {"rsvg-convert", RenderSvgWithRsvg(svg, 64, 64)}};
      if (resvg) oracles.push_back({"resvg", RenderSvgWithResvg(svg, 64, 64)});
      for (const auto& [name, expected] : oracles) {
        ASSERT_EQ(expected.size(), pixels.size()) << name;
        const auto difference = CompareWithOracle(pixels, expected, 64, 64);
        std::printf("%s%s / %s: flat %d, edge %d, mean %.2f\n", row.name.c_str(),
                    recorded ? " (recorded)" : "", name, difference.worstFlat, difference.worstEdge,
                    difference.mean);
        EXPECT_LE(difference.worstFlat, row.flatTolerance) << name;
        EXPECT_LE(difference.worstEdge, row.edgeTolerance) << name;
        EXPECT_LE(difference.mean, row.meanTolerance) << name;
      }
    }
}

// --- property caches ------------------------------------------------------------------------------

TEST(LayerFilterTest, BlurFilterCachesItsImageFilterPerScale) {
  auto filter = BlurFilter::Make(2, 3);
  auto root = RootLayer::Make();
  auto layer = FillLayer::Make(kContent, kRed);
  root->addChild(layer);
  layer->setFilters({filter});
  auto atOne = filter->getImageFilter(1);
  ASSERT_NE(atOne, nullptr);
  EXPECT_EQ(filter->getImageFilter(1), atOne);
  auto atTwo = filter->getImageFilter(2);
  EXPECT_NE(atTwo, atOne);
  EXPECT_EQ(filter->getImageFilter(2), atTwo);
  // An equal value changes nothing; a new one rebuilds and marks the layer.
  root->updateDirtyRegions();
  filter->setBlurX(2);
  EXPECT_FALSE(layer->dirtyTransform());
  filter->setBlurX(4);
  EXPECT_TRUE(layer->dirtyTransform());
  EXPECT_NE(filter->getImageFilter(2), atTwo);
  // Radii that blur nothing give no image filter: the image and its bounds stay.
  EXPECT_EQ(BlurFilter::Make(0, 0)->getImageFilter(1), nullptr);
  EXPECT_EQ(BlurFilter::Make(-1, 2)->getImageFilter(1), nullptr);
  EXPECT_EQ(BlurFilter::Make(0, 0)->filterBounds(kContent, 1), kContent);
}

TEST(LayerStyleTest, SourcesAndBoundsOfTheStyles) {
  auto inner = InnerShadowStyle::Make(2, 2, 3, 3, {0, 0, 0, 1});
  EXPECT_EQ(inner->extraSourceFlags(), 0u);
  inner->setSpread(2);
  EXPECT_EQ(inner->extraSourceFlags(), LayerStyle::kContourSource);
  EXPECT_EQ(inner->filterBounds(kContent, 1), kContent);

  auto blur = BackgroundBlurStyle::Make(0, 0);
  EXPECT_EQ(blur->extraSourceFlags(), 0u);
  blur->setBlurY(2);
  EXPECT_EQ(blur->extraSourceFlags(), LayerStyle::kBackgroundSource);
  EXPECT_EQ(blur->backgroundFilterBounds(kContent, 1), kContent.makeOutset(0, 4));

  auto shadow = DropShadowStyle::Make(4, 0, 0, 0, {0, 0, 0, 1}, true);
  EXPECT_EQ(shadow->extraSourceFlags(), 0u);
  EXPECT_EQ(shadow->filterBounds(kContent, 2), Rect::MakeLTRB(16, 8, 64, 56));
  shadow->setShowBehindLayer(false);
  EXPECT_EQ(shadow->extraSourceFlags(), LayerStyle::kContourSource);
}

}  // namespace
}  // namespace vexa
