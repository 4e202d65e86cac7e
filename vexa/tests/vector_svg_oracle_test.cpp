#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pathgeom/path.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/layers/vector_layer.h"
#include "vexa/src/layers/vectors/color_source.h"
#include "vexa/src/layers/vectors/repeater.h"
#include "vexa/src/layers/vectors/shape_elements.h"
#include "vexa/src/layers/vectors/shape_style.h"
#include "vexa/src/layers/vectors/vector_group.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/svg_oracles.h"

namespace vexa {
namespace {

constexpr int kSize = 64;

// Path data of a path of lines and cubics.
std::string PathData(const Path& path) {
  std::string d;
  char buffer[160];
  pathgeom::RawPathIter iter(path.geometry());
  pathgeom::Point p[4];
  for (pathgeom::Verb verb; (verb = iter.next(p)) != pathgeom::Verb::Done;) {
    switch (verb) {
      case pathgeom::Verb::Move:
        std::snprintf(buffer, sizeof(buffer), "M%.4f %.4f ", p[0].x, p[0].y);
        break;
      case pathgeom::Verb::Line:
        std::snprintf(buffer, sizeof(buffer), "L%.4f %.4f ", p[1].x, p[1].y);
        break;
      case pathgeom::Verb::Cubic:
        std::snprintf(buffer, sizeof(buffer), "C%.4f %.4f %.4f %.4f %.4f %.4f ", p[1].x, p[1].y, p[2].x,
                      p[2].y, p[3].x, p[3].y);
        break;
      case pathgeom::Verb::Close:
        std::snprintf(buffer, sizeof(buffer), "Z ");
        break;
      default:
        buffer[0] = '\0';
        ADD_FAILURE() << "unexpected verb";
    }
    d += buffer;
  }
  return d;
}

struct Scene {
  std::string name;
  std::function<std::vector<std::shared_ptr<VectorElement>>()> contents;
  std::string svg;
  int edgeTolerance = 96;
};

// The outline a rectangle element makes, where the dashes start.
std::string RectangleOutline(const Point& position, const Size& size) {
  auto rectangle = Rectangle::Make();
  rectangle->setPosition(position);
  rectangle->setSize(size);
  VectorContext context;
  rectangle->apply(&context);
  return PathData(context.geometries[0]->getShape()->getPath());
}

// Colours in whole 8-bit steps, which every renderer reads alike.
Color Rgb(int r, int g, int b) {
  return {r / 255.0f, g / 255.0f, b / 255.0f, 1};
}

std::shared_ptr<SolidColorSource> Solid(int r, int g, int b) {
  return SolidColorSource::Make(Rgb(r, g, b));
}

std::vector<Scene> Scenes() {
  std::vector<Scene> scenes;
  {
    Polystar::Values star;
    star.position = {44, 44};
    star.outerRadius = 18;
    star.innerRadius = 8;
    star.rotation = 10;
    scenes.push_back(
        {"gradient ellipse, dashed rectangle, star",
         [star] {
           auto ellipse = Ellipse::Make();
           ellipse->setPosition({20, 20});
           ellipse->setSize({32, 24});
           auto gradient =
               RadialGradient::Make({0.5f, 0.5f}, 0.5f, {Rgb(255, 230, 51), Rgb(204, 26, 77)}, {});
           auto ellipseGroup = VectorGroup::Make();
           ellipseGroup->setElements({ellipse, FillStyle::Make(gradient)});
           auto rectangle = Rectangle::Make();
           rectangle->setPosition({40, 16});
           rectangle->setSize({36, 20});
           auto dashed = StrokeStyle::Make(Solid(26, 77, 204));
           dashed->setStrokeWidth(3);
           dashed->setDashes({6, 3});
           auto rectangleGroup = VectorGroup::Make();
           rectangleGroup->setElements({rectangle, dashed});
           auto polystar = Polystar::Make();
           polystar->setPosition(star.position);
           polystar->setOuterRadius(star.outerRadius);
           polystar->setInnerRadius(star.innerRadius);
           polystar->setRotation(star.rotation);
           auto fill = FillStyle::Make(Solid(51, 153, 77));
           fill->setAlpha(0.75f);
           // Groups hand their geometries on, so the star gets a group of its own as well.
           auto starGroup = VectorGroup::Make();
           starGroup->setElements({polystar, fill});
           return std::vector<std::shared_ptr<VectorElement>>{ellipseGroup, rectangleGroup, starGroup};
         },
         "<defs><radialGradient id=\"g\"><stop offset=\"0\" stop-color=\"rgb(255,230,51)\"/>"
         "<stop offset=\"1\" stop-color=\"rgb(204,26,77)\"/></radialGradient></defs>"
         "<ellipse cx=\"20\" cy=\"20\" rx=\"16\" ry=\"12\" fill=\"url(#g)\"/>"
         "<path d=\"" +
             RectangleOutline({40, 16}, {36, 20}) +
             "\" fill=\"none\" stroke=\"rgb(26,77,204)\" "
             "stroke-width=\"3\" stroke-dasharray=\"6 3\"/>"
             "<path d=\"" +
             PathData(Polystar::MakePath(star)) + "\" fill=\"rgb(51,153,77)\" fill-opacity=\"0.75\"/>"});
  }
  scenes.push_back(
      {"group transform and unrolled repeater",
       [] {
         auto rectangle = Rectangle::Make();
         rectangle->setSize({12, 6});
         auto stroke = StrokeStyle::Make(Solid(0, 0, 0));
         stroke->setStrokeWidth(1.5f);
         auto repeater = Repeater::Make();
         repeater->setCopies(4);
         repeater->setPosition({0, 0});
         repeater->setRotation(45);
         repeater->setAnchor({-10, 0});
         repeater->setStartAlpha(1);
         repeater->setEndAlpha(0.2f);
         auto group = VectorGroup::Make();
         group->setElements({rectangle, FillStyle::Make(Solid(230, 102, 26)), stroke, repeater});
         group->setPosition({36, 32});
         group->setScale({1.5f, 1.5f});
         return std::vector<std::shared_ptr<VectorElement>>{group};
       },
       [] {
         // Copies 3, 2, 1, 0 (copy 0 on top), each rotated 45 t degrees about (-10, 0), opacity
         // 1 - 0.8 t / 4; the fill and the stroke of a copy share its opacity.
         std::string svg = "<g transform=\"translate(36 32) scale(1.5)\">";
         for (int t = 3; t >= 0; --t) {
           char buffer[400];
           const double opacity = 1 - 0.8 * t / 4;
           std::snprintf(buffer, sizeof(buffer),
                         "<g transform=\"rotate(%d -10 0)\">"
                         "<rect x=\"-6\" y=\"-3\" width=\"12\" height=\"6\" fill=\"rgb(230,102,26)\" "
                         "fill-opacity=\"%.4f\"/>"
                         "<rect x=\"-6\" y=\"-3\" width=\"12\" height=\"6\" fill=\"none\" stroke=\"black\" "
                         "stroke-width=\"1.5\" stroke-opacity=\"%.4f\"/></g>",
                         45 * t, opacity, opacity);
           svg += buffer;
         }
         return svg + "</g>";
       }()});
  scenes.push_back({"outside stroke",
                    [] {
                      auto rectangle = Rectangle::Make();
                      rectangle->setPosition({32, 32});
                      rectangle->setSize({30, 20});
                      auto stroke = StrokeStyle::Make(Solid(26, 128, 230));
                      stroke->setStrokeWidth(6);
                      stroke->setStrokeAlign(2);
                      return std::vector<std::shared_ptr<VectorElement>>{rectangle, stroke};
                    },
                    "<path d=\"M11 16 H53 V48 H11 Z M17 22 V42 H47 V22 Z\" fill=\"rgb(26,128,230)\" "
                    "fill-rule=\"evenodd\"/>"});
  return scenes;
}

// Vector content in SVG form, rendered by rsvg-convert and by resvg: flat areas agree within
// 8-bit rounding, edges within the spread of the anti-aliasing methods.
TEST(VectorSvgOracleTest, VectorContentMatchesRsvgAndResvg) {
  const bool resvg = ResvgAvailable();
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (const auto& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    auto contents = scene.contents();
    auto gpuCase = CanvasCase(
        scene.name,
        [contents](Canvas* canvas) {
          auto layer = VectorLayer::Make();
          layer->setContents(contents);
          layer->draw(canvas);
        },
        nullptr);
    gpuCase.width = kSize;
    gpuCase.height = kSize;
    const auto pixels = RenderGPUCase(scope, gpuCase);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize * 4));
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">" + scene.svg + "</svg>";
    std::vector<std::pair<const char*, std::vector<uint8_t>>> oracles = {
        {"rsvg-convert", RenderSvgWithRsvg(svg, kSize, kSize)}};
    if (resvg) oracles.push_back({"resvg", RenderSvgWithResvg(svg, kSize, kSize)});
    for (const auto& [name, expected] : oracles) {
      ASSERT_EQ(expected.size(), pixels.size()) << name;
      const auto difference = CompareWithOracle(pixels, expected, kSize, kSize);
      std::printf("%s / %s: flat %d, edge %d, mean %.2f\n", scene.name.c_str(), name, difference.worstFlat,
                  difference.worstEdge, difference.mean);
      EXPECT_LE(difference.worstFlat, 3) << name;
      EXPECT_LE(difference.worstEdge, scene.edgeTolerance) << name;
      EXPECT_LE(difference.mean, 2.0) << name;
    }
  }
}

}  // namespace
}  // namespace vexa
