// Scenes drawn through Surface and Canvas on the GPU, read back and compared with cairo drawing
// the same scene, and the SVG-like ones with two SVG renderers.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "pathgeom/path_effect.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/font.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/path_effect.h"
#include "vexa/src/core/quad_path_iterator.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/text/typeface.h"
#include "vexa/tests/cairo_font.h"
#include "vexa/tests/cairo_path.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/gpu_test_processors.h"
#include "vexa/tests/image_draw_util.h"
#include "vexa/tests/svg_oracles.h"

namespace vexa {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;
const Color kBlue = {0.1f, 0.2f, 0.8f, 1};
const Color kOrange = {0.95f, 0.5f, 0.1f, 1};
const Color kTranslucentGreen = {0.1f, 0.7f, 0.3f, 0.6f};

CanvasPaint Fill(const Color& color) {
  CanvasPaint paint;
  paint.paint.setColor(color);
  return paint;
}

CanvasPaint StrokeOf(const Color& color, const Stroke& stroke) {
  CanvasPaint paint = Fill(color);
  paint.style = PaintStyle::Stroke;
  paint.stroke = stroke;
  return paint;
}

void CairoColor(cairo_t* cr, const Color& color) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void CairoStroke(cairo_t* cr, const Path& path, const Color& color, const Stroke& stroke) {
  AppendCairoPath(cr, path);
  CairoColor(cr, color);
  cairo_set_line_width(cr, stroke.width);
  cairo_set_line_cap(cr, stroke.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : stroke.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, stroke.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : stroke.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, stroke.miterLimit);
  cairo_stroke(cr);
}

void CairoFill(cairo_t* cr, const Path& path, const Color& color) {
  AppendCairoPath(cr, path);
  CairoColor(cr, color);
  cairo_fill(cr);
}

// Fills the rectangle with the gradient pattern (taken over) of the stops, padded.
void CairoFillWithGradient(cairo_t* cr, cairo_pattern_t* pattern,
                           const std::vector<std::pair<double, Color>>& stops, const Rect& rect) {
  for (const auto& [offset, color] : stops) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, color.red, color.green, color.blue, color.alpha);
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
}

// A rounded rectangle as a path, for cairo and the SVG form.
Path RoundedRect(const Rect& rect, float rx, float ry) {
  RRect rRect;
  rRect.setRectXY(rect, rx, ry);
  Path path;
  path.addRoundRect(rRect);
  return path;
}

// The path as SVG path data.
std::string SvgPathData(const Path& path) {
  std::string d;
  auto point = [&](const Point& p) { d += std::to_string(p.x) + " " + std::to_string(p.y) + " "; };
  for (QuadPathIterator iter(path); !iter.done(); ++iter) {
    const Point* p = iter.points();
    switch (iter.verb()) {
      case PathVerb::Move:
        d += "M ";
        point(p[0]);
        break;
      case PathVerb::Line:
        d += "L ";
        point(p[1]);
        break;
      case PathVerb::Quad:
        d += "Q ";
        point(p[1]);
        point(p[2]);
        break;
      case PathVerb::Cubic:
        d += "C ";
        point(p[1]);
        point(p[2]);
        point(p[3]);
        break;
      case PathVerb::Close:
        d += "Z ";
        break;
      default:
        break;
    }
  }
  return d;
}

std::string SvgColor(const Color& color) {
  char text[64];
  std::snprintf(text, sizeof(text), "rgb(%ld,%ld,%ld)", std::lround(color.red * 255),
                std::lround(color.green * 255), std::lround(color.blue * 255));
  return text;
}

std::string SvgFill(const Color& color) {
  return "fill=\"" + SvgColor(color) + "\" fill-opacity=\"" + std::to_string(color.alpha) + "\"";
}

std::string SvgStroke(const Color& color, const Stroke& stroke) {
  const char* caps[] = {"butt", "round", "square"};
  const char* joins[] = {"miter", "round", "bevel"};
  return "fill=\"none\" stroke=\"" + SvgColor(color) + "\" stroke-opacity=\"" + std::to_string(color.alpha) +
         "\" stroke-width=\"" + std::to_string(stroke.width) + "\" stroke-linecap=\"" +
         caps[static_cast<int>(stroke.cap)] + "\" stroke-linejoin=\"" + joins[static_cast<int>(stroke.join)] +
         "\" stroke-miterlimit=\"" + std::to_string(stroke.miterLimit) + "\"";
}

// The shapes the scenes share.
struct Shapes {
  Path star;
  Path blob;
  Path zigzag;
  Path wave;
  Path circle;

  Shapes() {
    star.moveTo(48, 4);
    star.lineTo(60, 58);
    star.lineTo(14, 22);
    star.lineTo(82, 22);
    star.lineTo(36, 58);
    star.close();
    star.setFillType(PathFillType::EvenOdd);
    blob.moveTo(8, 40);
    blob.cubicTo(10, 2, 50, 4, 46, 30);
    blob.quadTo(44, 60, 20, 58);
    blob.close();
    zigzag.moveTo(8, 50);
    zigzag.lineTo(24, 12);
    zigzag.lineTo(40, 48);
    zigzag.lineTo(56, 14);
    zigzag.lineTo(72, 52);
    zigzag.lineTo(88, 16);
    wave.moveTo(6, 32);
    wave.cubicTo(26, 0, 44, 64, 62, 32);
    wave.quadTo(78, 6, 90, 40);
    circle.addOval(Rect::MakeXYWH(20, 6, 52, 52));
  }
};

struct Scene {
  std::string name;
  std::function<void(Canvas*)> drawCanvas;
  std::function<void(cairo_t*)> drawCairo;
  // SVG elements of the same scene; empty for scenes with no SVG form here (text, images).
  std::string svg;
  int edgeBand = 0;
  int edgeTolerance = 48;
};

std::vector<Scene> Scenes() {
  static const Shapes shapes;
  const Stroke buttMiter(6, LineCap::Butt, LineJoin::Miter, 4);
  const Stroke roundRound(7, LineCap::Round, LineJoin::Round);
  const Stroke squareBevel(5, LineCap::Square, LineJoin::Bevel);
  const Path rounded = RoundedRect(Rect::MakeXYWH(6.5f, 8, 44, 30), 8, 8);
  const Path elliptic = RoundedRect(Rect::MakeXYWH(40, 20, 50, 38), 14, 6);
  Path dashed = shapes.wave;
  const float intervals[] = {9, 5};
  PathEffect::MakeFrom(pathgeom::DashPathEffect::Make(intervals, 2, 0))->filterPath(&dashed);
  const Stroke dashStroke(4, LineCap::Butt, LineJoin::Miter);

  std::vector<Scene> scenes;
  scenes.push_back({"rounded rects",
                    [=](Canvas* c) {
                      RRect a;
                      a.setRectXY(Rect::MakeXYWH(6.5f, 8, 44, 30), 8, 8);
                      RRect b;
                      b.setRectXY(Rect::MakeXYWH(40, 20, 50, 38), 14, 6);
                      c->drawRRect(a, Fill(kBlue));
                      c->drawRRect(b, Fill(kTranslucentGreen));
                    },
                    [=](cairo_t* cr) {
                      CairoFill(cr, rounded, kBlue);
                      CairoFill(cr, elliptic, kTranslucentGreen);
                    },
                    "<path d=\"" + SvgPathData(rounded) + "\" " + SvgFill(kBlue) + "/><path d=\"" +
                        SvgPathData(elliptic) + "\" " + SvgFill(kTranslucentGreen) + "/>",
                    1, 64});
  scenes.push_back({"filled paths, even-odd and curved",
                    [=](Canvas* c) {
                      c->drawPath(shapes.star, Fill(kOrange));
                      c->drawPath(shapes.blob, Fill(kTranslucentGreen));
                    },
                    [=](cairo_t* cr) {
                      CairoFill(cr, shapes.star, kOrange);
                      CairoFill(cr, shapes.blob, kTranslucentGreen);
                    },
                    "<path fill-rule=\"evenodd\" d=\"" + SvgPathData(shapes.star) + "\" " + SvgFill(kOrange) +
                        "/><path d=\"" + SvgPathData(shapes.blob) + "\" " + SvgFill(kTranslucentGreen) + "/>",
                    1, 64});
  for (const auto& [name, stroke] :
       {std::pair{"butt caps, miter joins", buttMiter}, std::pair{"round caps and joins", roundRound},
        std::pair{"square caps, bevel joins", squareBevel}}) {
    scenes.push_back(
        {std::string("stroked ") + name,
         [=](Canvas* c) {
           c->drawPath(shapes.zigzag, StrokeOf(kBlue, stroke));
           c->drawPath(shapes.wave, StrokeOf(kTranslucentGreen, Stroke(2.5f, stroke.cap, stroke.join)));
         },
         [=](cairo_t* cr) {
           CairoStroke(cr, shapes.zigzag, kBlue, stroke);
           CairoStroke(cr, shapes.wave, kTranslucentGreen, Stroke(2.5f, stroke.cap, stroke.join));
         },
         "<path d=\"" + SvgPathData(shapes.zigzag) + "\" " + SvgStroke(kBlue, stroke) + "/><path d=\"" +
             SvgPathData(shapes.wave) + "\" " +
             SvgStroke(kTranslucentGreen, Stroke(2.5f, stroke.cap, stroke.join)) + "/>",
         2, 128});
  }
  scenes.push_back({"dashed curve", [=](Canvas* c) { c->drawPath(dashed, StrokeOf(kOrange, dashStroke)); },
                    [=](cairo_t* cr) { CairoStroke(cr, dashed, kOrange, dashStroke); },
                    "<path d=\"" + SvgPathData(shapes.wave) + "\" " + SvgStroke(kOrange, dashStroke) +
                        " stroke-dasharray=\"9 5\"/>",
                    1, 128});
  scenes.push_back({"anti-aliased path clip",
                    [=](Canvas* c) {
                      c->clipPath(shapes.circle, true);
                      c->drawRect(Rect::MakeXYWH(0, 0, 60, 64), Fill(kBlue));
                      c->drawPath(shapes.zigzag, StrokeOf(kOrange, roundRound));
                    },
                    [=](cairo_t* cr) {
                      AppendCairoPath(cr, shapes.circle);
                      cairo_clip(cr);
                      CairoColor(cr, kBlue);
                      cairo_rectangle(cr, 0, 0, 60, 64);
                      cairo_fill(cr);
                      CairoStroke(cr, shapes.zigzag, kOrange, roundRound);
                    },
                    "<clipPath id=\"c\"><path d=\"" + SvgPathData(shapes.circle) +
                        "\"/></clipPath><g clip-path=\"url(#c)\"><rect width=\"60\" height=\"64\" " +
                        SvgFill(kBlue) + "/><path d=\"" + SvgPathData(shapes.zigzag) + "\" " +
                        SvgStroke(kOrange, roundRound) + "/></g>",
                    1, 128});
  // Overlapping opaque draws in a half-transparent layer: the overlap shows the top draw only.
  scenes.push_back({"alpha layer",
                    [=](Canvas* c) {
                      c->drawRect(Rect::MakeXYWH(0, 40, 96, 24), Fill(kOrange));
                      c->saveLayerAlpha(0.5f);
                      c->drawRect(Rect::MakeXYWH(8, 8, 48, 48), Fill(kBlue));
                      Path moved = shapes.blob;
                      moved.transform(Matrix::MakeTrans(30, 0));
                      c->drawPath(moved, Fill({0.9f, 0.1f, 0.2f, 1}));
                      c->restore();
                    },
                    [=](cairo_t* cr) {
                      CairoColor(cr, kOrange);
                      cairo_rectangle(cr, 0, 40, 96, 24);
                      cairo_fill(cr);
                      cairo_push_group(cr);
                      CairoColor(cr, kBlue);
                      cairo_rectangle(cr, 8, 8, 48, 48);
                      cairo_fill(cr);
                      cairo_translate(cr, 30, 0);
                      CairoFill(cr, shapes.blob, {0.9f, 0.1f, 0.2f, 1});
                      cairo_pop_group_to_source(cr);
                      cairo_paint_with_alpha(cr, 0.5);
                    },
                    "<rect y=\"40\" width=\"96\" height=\"24\" " + SvgFill(kOrange) +
                        "/><g opacity=\"0.5\"><rect x=\"8\" y=\"8\" width=\"48\" height=\"48\" " +
                        SvgFill(kBlue) + "/><path transform=\"translate(30 0)\" d=\"" +
                        SvgPathData(shapes.blob) + "\" " + SvgFill({0.9f, 0.1f, 0.2f, 1}) + "/></g>",
                    1, 64});
  // Nested layers under a transform, the inner one faded again.
  scenes.push_back({"nested alpha layers under a rotation",
                    [=](Canvas* c) {
                      c->translate(48, 32);
                      Matrix rotation;
                      rotation.setRotate(20);
                      c->concat(rotation);
                      c->saveLayerAlpha(0.8f);
                      c->drawRect(Rect::MakeXYWH(-30, -20, 40, 40), Fill(kBlue));
                      c->saveLayerAlpha(0.5f);
                      c->drawRect(Rect::MakeXYWH(-10, -10, 40, 30), Fill(kOrange));
                      c->restore();
                      c->restore();
                    },
                    [=](cairo_t* cr) {
                      cairo_translate(cr, 48, 32);
                      cairo_rotate(cr, 20 * std::numbers::pi / 180);
                      cairo_push_group(cr);
                      CairoColor(cr, kBlue);
                      cairo_rectangle(cr, -30, -20, 40, 40);
                      cairo_fill(cr);
                      cairo_push_group(cr);
                      CairoColor(cr, kOrange);
                      cairo_rectangle(cr, -10, -10, 40, 30);
                      cairo_fill(cr);
                      cairo_pop_group_to_source(cr);
                      cairo_paint_with_alpha(cr, 0.5);
                      cairo_pop_group_to_source(cr);
                      cairo_paint_with_alpha(cr, 0.8);
                    },
                    "<g transform=\"translate(48 32) rotate(20)\" opacity=\"0.8\"><rect x=\"-30\" y=\"-20\" "
                    "width=\"40\" height=\"40\" " +
                        SvgFill(kBlue) +
                        "/><g opacity=\"0.5\"><rect x=\"-10\" y=\"-10\" width=\"40\" height=\"30\" " +
                        SvgFill(kOrange) + "/></g></g>",
                    1, 64});
  // Gradients: linear with three stops and radial with a translucent stop, padded.
  scenes.push_back({"linear and radial gradients",
                    [=](Canvas* c) {
                      CanvasPaint linear;
                      linear.paint.setShader(Shader::MakeLinearGradient(
                          {8, 0}, {88, 0}, {kBlue, kOrange, {0.2f, 0.8f, 0.3f, 1}}, {0, 0.4f, 1}));
                      c->drawRect(Rect::MakeXYWH(0, 0, 96, 32), linear);
                      CanvasPaint radial;
                      radial.paint.setShader(Shader::MakeRadialGradient(
                          {48, 48}, 28, {{1, 0.9f, 0.2f, 1}, {0.6f, 0.1f, 0.6f, 1}}, {}));
                      c->drawRect(Rect::MakeXYWH(0, 32, 96, 32), radial);
                    },
                    [=](cairo_t* cr) {
                      CairoFillWithGradient(cr, cairo_pattern_create_linear(8, 0, 88, 0),
                                            {{0, kBlue}, {0.4, kOrange}, {1, {0.2f, 0.8f, 0.3f, 1}}},
                                            Rect::MakeXYWH(0, 0, 96, 32));
                      CairoFillWithGradient(cr, cairo_pattern_create_radial(48, 48, 0, 48, 48, 28),
                                            {{0, {1, 0.9f, 0.2f, 1}}, {1, {0.6f, 0.1f, 0.6f, 1}}},
                                            Rect::MakeXYWH(0, 32, 96, 32));
                    },
                    "<linearGradient id=\"l\" gradientUnits=\"userSpaceOnUse\" x1=\"8\" y1=\"0\" x2=\"88\" "
                    "y2=\"0\"><stop offset=\"0\" "
                    "stop-color=\"" +
                        SvgColor(kBlue) + "\"/><stop offset=\"0.4\" stop-color=\"" + SvgColor(kOrange) +
                        "\"/><stop offset=\"1\" stop-color=\"" + SvgColor({0.2f, 0.8f, 0.3f, 1}) +
                        "\"/></linearGradient><radialGradient id=\"r\" gradientUnits=\"userSpaceOnUse\" "
                        "cx=\"48\" cy=\"48\" "
                        "r=\"28\"><stop offset=\"0\" stop-color=\"" +
                        SvgColor({1, 0.9f, 0.2f, 1}) + "\"/><stop offset=\"1\" stop-color=\"" +
                        SvgColor({0.6f, 0.1f, 0.6f, 1}) +
                        "\"/></radialGradient><rect width=\"96\" height=\"32\" fill=\"url(#l)\"/><rect "
                        "y=\"32\" width=\"96\" "
                        "height=\"32\" fill=\"url(#r)\"/>",
                    0, 48});
  // A scaled image and a subset of it, nearest sampling, and a text run.
  auto checker = MakePixelImage(8, 8, [](int x, int y) {
    return (x + y) % 2 == 0 ? std::array<uint8_t, 4>{200, 30, 30, 255}
                            : std::array<uint8_t, 4>{0, 64, 0, 128};
  });
  auto cairoChecker = [](cairo_t* cr, double dx, double dy, double scale, int sx, int sy, int size) {
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, size * scale, size * scale);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, scale, scale);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if ((x + sx + y + sy) % 2 == 0) {
          cairo_set_source_rgba(cr, 200 / 255.0, 30 / 255.0, 30 / 255.0, 1);
        } else {
          cairo_set_source_rgba(cr, 0, 0.5, 0, 128 / 255.0);
        }
        cairo_rectangle(cr, x, y, 1, 1);
        cairo_fill(cr);
      }
    }
    cairo_restore(cr);
  };
  scenes.push_back(
      {"scaled image and subset",
       [=](Canvas* c) {
         c->drawImageRect(checker, Rect::MakeWH(8, 8), Rect::MakeXYWH(4, 4, 40, 40), {FilterMode::Nearest});
         auto subset = checker->makeSubset(Rect::MakeXYWH(3, 2, 4, 4));
         ASSERT_NE(subset, nullptr);
         c->drawImageRect(subset, Rect::MakeWH(4, 4), Rect::MakeXYWH(52, 8, 36, 36), {FilterMode::Nearest});
       },
       [=](cairo_t* cr) {
         cairoChecker(cr, 4, 4, 5, 0, 0, 8);
         cairoChecker(cr, 52, 8, 9, 3, 2, 4);
       },
       "", 0, 48});
  // Anti-aliased draws in a replacing blend mode blend their edge pixels by coverage: the
  // background stays where the draw does not reach, beside and past its fractional edges. (At
  // corners, where two edges' coverages meet, the whole background difference shows.)
  auto flat = MakePixelImage(4, 4, [](int, int) { return std::array<uint8_t, 4>{20, 60, 120, 160}; });
  scenes.push_back({"anti-aliased source-mode image and rect",
                    [=](Canvas* c) {
                      c->drawRect(Rect::MakeWH(kWidth, kHeight), Fill(kOrange));
                      CanvasPaint paint = Fill({0.2f, 0.7f, 0.3f, 0.5f});
                      paint.paint.setAntiAlias(true);
                      paint.paint.setBlendMode(BlendMode::Src);
                      c->drawImageRect(flat, Rect::MakeWH(4, 4), Rect::MakeLTRB(10.5f, 8.25f, 40.5f, 40.75f),
                                       {FilterMode::Nearest}, &paint);
                      c->drawRect(Rect::MakeLTRB(50.25f, 8.5f, 80.5f, 40.25f), paint);
                    },
                    [=](cairo_t* cr) {
                      CairoColor(cr, kOrange);
                      cairo_paint(cr);
                      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                      cairo_set_source_rgba(cr, 20 / 160.0, 60 / 160.0, 120 / 160.0, 160 / 255.0 * 0.5);
                      cairo_rectangle(cr, 10.5, 8.25, 30, 32.5);
                      cairo_fill(cr);
                      CairoColor(cr, {0.2f, 0.7f, 0.3f, 0.5f});
                      cairo_rectangle(cr, 50.25, 8.5, 30.25, 31.75);
                      cairo_fill(cr);
                    },
                    "", 1, 64});
  scenes.push_back({"text", [](Canvas*) {}, [](cairo_t*) {}, "", 1, 96});
  return scenes;
}

const char* const kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The text scene: runs placed glyph by glyph at two sizes, one translucent.
std::shared_ptr<TextBlob> PlacedRun(const Font& font, const std::string& text, float y,
                                    std::vector<cairo_glyph_t>* cairoGlyphs) {
  std::vector<uint16_t> ids;
  std::vector<Point> positions;
  float x = 4;
  for (char ch : text) {
    const uint16_t id = font.getGlyphID(static_cast<unsigned char>(ch));
    ids.push_back(id);
    positions.push_back({x, y});
    cairoGlyphs->push_back({id, x, y});
    x += font.getAdvance(id);
  }
  return TextBlob::MakeFrom(ids.data(), positions.data(), ids.size(), font);
}

// Runs at two sizes, one translucent, one placed by the canvas's matrix and the draw's offset
// with glyph origins on half pixels (the advances are whole pixels, the scale 1.25).
void AddTextScene(Scene* scene) {
  static auto typeface = Typeface::MakeFromPath(kDejaVuPath);
  static CairoFont cairoFont(kDejaVuPath);
  ASSERT_NE(typeface, nullptr);
  std::vector<cairo_glyph_t> small;
  std::vector<cairo_glyph_t> large;
  auto smallRun = PlacedRun(Font(typeface, 18), "Tovra &g", 22, &small);
  auto largeRun = PlacedRun(Font(typeface, 18), "Quill", 0, &large);
  const Color color = {0.1f, 0.2f, 0.6f, 0.8f};
  scene->drawCanvas = [=](Canvas* c) {
    c->drawTextBlob(smallRun, 0, 0, Fill(color));
    c->scale(1.25f, 1.25f);
    c->drawTextBlob(largeRun, 2, 44, Fill(kOrange));
  };
  scene->drawCairo = [=](cairo_t* cr) {
    cairoFont.apply(cr, 18);
    CairoColor(cr, color);
    cairo_show_glyphs(cr, small.data(), static_cast<int>(small.size()));
    cairo_scale(cr, 1.25, 1.25);
    auto moved = large;
    for (auto& glyph : moved) {
      glyph.x += 2;
      glyph.y = 44;
    }
    CairoColor(cr, kOrange);
    cairo_show_glyphs(cr, moved.data(), static_cast<int>(moved.size()));
  };
}

GPUCase SceneCase(const Scene& scene) {
  auto gpuCase = CanvasCase(scene.name, scene.drawCanvas, scene.drawCairo);
  gpuCase.width = kWidth;
  gpuCase.height = kHeight;
  gpuCase.edgeBand = scene.edgeBand;
  gpuCase.edgeTolerance = scene.edgeTolerance;
  return gpuCase;
}

TEST(CanvasSceneTest, ScenesMatchCairo) {
  auto scenes = Scenes();
  AddTextScene(&scenes.back());
  for (const auto& scene : scenes) EXPECT_TRUE(CheckGPUCase(SceneCase(scene)));
}

// The run of PlacedRun with each glyph placed by a transform of its own (turned by 0 degrees),
// which the atlas draws like positioned glyphs.
std::shared_ptr<TextBlob> TransformedRun(const Font& font, const std::vector<cairo_glyph_t>& glyphs) {
  TextBlobBuilder builder;
  auto buffer = builder.allocRunRSXform(font, glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    buffer.glyphs[i] = static_cast<uint16_t>(glyphs[i].index);
    float* transform = buffer.positions + 4 * i;
    transform[0] = 1;
    transform[1] = 0;
    transform[2] = static_cast<float>(glyphs[i].x);
    transform[3] = static_cast<float>(glyphs[i].y);
  }
  return builder.build();
}

// Where a glyph lands does not depend on where the atlas packed it: a run whose glyph origins
// fall on half pixels is drawn identically, and as cairo draws it, whichever atlas cells its
// glyphs were given (each pass uses a fresh strike, packed after other glyphs of its own).
TEST(CanvasSceneTest, GlyphPlacementDoesNotDependOnTheAtlasCell) {
  static CairoFont cairoFont(kDejaVuPath);
  const std::string glyphSource = "ZXWMQ0123456789bcdefhijkmnpstuwyz";
  for (bool transformed : {false, true}) {
    std::vector<uint8_t> first;
    for (size_t count = 0; count <= glyphSource.size(); count += 3) {
      const std::string warmUp = glyphSource.substr(0, count);
      SCOPED_TRACE(std::string(transformed ? "transformed glyphs" : "positioned glyphs") + " after \"" +
                   warmUp + "\"");
      auto typeface = Typeface::MakeFromPath(kDejaVuPath);
      ASSERT_NE(typeface, nullptr);
      Font font(typeface, 18);
      std::vector<cairo_glyph_t> glyphs;
      auto run = PlacedRun(font, "Tovra &g", 0, &glyphs);
      if (transformed) run = TransformedRun(font, glyphs);
      auto scaledRun = [](std::shared_ptr<TextBlob> blob, Color color) {
        return [=](Canvas* c) {
          c->scale(1.25f, 1.25f);
          c->drawTextBlob(blob, 0, 30, Fill(color));
        };
      };
      if (!warmUp.empty()) {
        Scene warm;
        std::vector<cairo_glyph_t> unused;
        warm.drawCanvas = scaledRun(PlacedRun(font, warmUp, 0, &unused), kBlue);
        ScopedTestContext scope;
        ASSERT_FALSE(RenderGPUCase(scope, SceneCase(warm)).empty());
      }
      Scene scene;
      scene.name = std::string(transformed ? "transformed" : "positioned") + " glyphs after " + warmUp;
      scene.edgeBand = 1;
      scene.edgeTolerance = 96;
      scene.drawCanvas = scaledRun(run, kOrange);
      scene.drawCairo = [=](cairo_t* cr) {
        cairoFont.apply(cr, 18);
        cairo_scale(cr, 1.25, 1.25);
        auto moved = glyphs;
        for (auto& glyph : moved) glyph.y = 30;
        CairoColor(cr, kOrange);
        cairo_show_glyphs(cr, moved.data(), static_cast<int>(moved.size()));
      };
      if (first.empty()) EXPECT_TRUE(CheckGPUCase(SceneCase(scene)));
      ScopedTestContext scope;
      const auto pixels = RenderGPUCase(scope, SceneCase(scene));
      ASSERT_FALSE(pixels.empty());
      if (first.empty()) {
        first = pixels;
      } else {
        EXPECT_EQ(pixels, first);
      }
    }
  }
}

// The SVG forms of the scenes rendered by rsvg-convert and by resvg: flat areas agree within
// 8-bit rounding, edges within the spread of three anti-aliasing methods.
TEST(CanvasSceneTest, SvgScenesMatchRsvgAndResvg) {
  const bool resvg = ResvgAvailable();
  if (!resvg)
    std::printf("resvg-js is not installed (tools/install-deps.sh): comparing with rsvg-convert only\n");
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (const auto& scene : Scenes()) {
    if (scene.svg.empty()) continue;
    SCOPED_TRACE(scene.name);
    const auto pixels = RenderGPUCase(scope, SceneCase(scene));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"64\">" + scene.svg + "</svg>";
    std::vector<std::pair<const char*, std::vector<uint8_t>>> oracles = {
        {"rsvg-convert", RenderSvgWithRsvg(svg, kWidth, kHeight)}};
    if (resvg) oracles.push_back({"resvg", RenderSvgWithResvg(svg, kWidth, kHeight)});
    for (const auto& [name, expected] : oracles) {
      ASSERT_EQ(expected.size(), pixels.size()) << name;
      const auto difference = CompareWithOracle(pixels, expected, kWidth, kHeight);
      std::printf("%s / %s: flat %d, edge %d, mean %.2f\n", scene.name.c_str(), name, difference.worstFlat,
                  difference.worstEdge, difference.mean);
      EXPECT_LE(difference.worstFlat, 3) << name;
      EXPECT_LE(difference.worstEdge, scene.edgeTolerance) << name;
      EXPECT_LE(difference.mean, 2.0) << name;
    }
  }
}

struct GradientRow {
  std::string name;
  bool radial;
  std::vector<Color> colors;
  std::vector<float> positions;
  int tolerance = 3;
};

std::string SvgGradient(const GradientRow& row) {
  std::string svg =
      row.radial ? "<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" cx=\"48\" cy=\"32\" r=\"40\">"
                 : "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"10\" y1=\"5\" x2=\"86\" "
                   "y2=\"59\">";
  for (size_t i = 0; i < row.colors.size(); ++i) {
    svg += "<stop offset=\"" + std::to_string(row.positions[i]) + "\" stop-color=\"" +
           SvgColor(row.colors[i]) + "\" stop-opacity=\"" + std::to_string(row.colors[i].alpha) + "\"/>";
  }
  svg += row.radial ? "</radialGradient>" : "</linearGradient>";
  return svg + "<rect width=\"96\" height=\"64\" fill=\"url(#g)\"/>";
}

// Gradients with stop counts that pick each colorizer (2, 3, a hard stop in the middle, 9, 17),
// stops inside 0..1 (padded past them) and translucent stops, against rsvg-convert and resvg
// rendering the same SVG gradients. Colours are 8-bit in SVG, so the stops are too.
TEST(CanvasSceneTest, SvgGradientsMatchRsvgAndResvg) {
  const bool resvg = ResvgAvailable();
  if (!resvg)
    std::printf("resvg-js is not installed (tools/install-deps.sh): comparing with rsvg-convert only\n");
  auto byte = [](float value) { return static_cast<float>(std::lround(value * 255)) / 255; };
  auto color = [&](int i) {
    return Color{byte(static_cast<float>((i * 37) % 11) / 10), byte(static_cast<float>((i * 53) % 7) / 6),
                 byte(static_cast<float>((i * 29) % 5) / 4), 1};
  };
  auto evenStops = [&](int count, GradientRow row) {
    for (int i = 0; i < count; ++i) {
      row.colors.push_back(color(i));
      row.positions.push_back(static_cast<float>(i) / static_cast<float>(count - 1));
    }
    return row;
  };
  const std::vector<GradientRow> rows = {
      evenStops(2, {"linear, 2 stops", false, {}, {}}),
      {"linear, 3 uneven stops", false, {color(1), color(2), color(3)}, {0, 0.25f, 1}},
      {"linear, hard stop in the middle",
       false,
       {color(1), color(2), color(3), color(4)},
       {0, 0.5f, 0.5f, 1}},
      evenStops(9, {"linear, 9 stops", false, {}, {}}),
      // Past 16 stops the colours come from a 256-texel table: up to a texel off.
      evenStops(17, {"linear, 17 stops", false, {}, {}, 10}),
      {"radial, padded past 0.2 and 0.8", true, {color(5), color(6), color(7)}, {0.2f, 0.5f, 0.8f}},
      evenStops(4, {"radial, 4 stops", true, {}, {}}),
      {"linear, translucent stops",
       false,
       {{byte(0.9f), byte(0.2f), byte(0.1f), 1}, {byte(0.1f), byte(0.3f), byte(0.9f), 0.2f}},
       {0, 1}},
  };
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto shader = row.radial ? Shader::MakeRadialGradient({48, 32}, 40, row.colors, row.positions)
                             : Shader::MakeLinearGradient({10, 5}, {86, 59}, row.colors, row.positions);
    ASSERT_NE(shader, nullptr);
    Scene scene;
    scene.name = row.name;
    scene.drawCanvas = [shader](Canvas* c) {
      CanvasPaint paint;
      paint.paint.setShader(shader);
      c->drawRect(Rect::MakeWH(kWidth, kHeight), paint);
    };
    const auto pixels = RenderGPUCase(scope, SceneCase(scene));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"64\">" + SvgGradient(row) + "</svg>";
    std::vector<std::pair<const char*, std::vector<uint8_t>>> oracles = {
        {"rsvg-convert", RenderSvgWithRsvg(svg, kWidth, kHeight)}};
    if (resvg) oracles.push_back({"resvg", RenderSvgWithResvg(svg, kWidth, kHeight)});
    for (const auto& [name, expected] : oracles) {
      ASSERT_EQ(expected.size(), pixels.size()) << name;
      int worst = 0;
      for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - expected[i]));
      std::printf("%s / %s: worst %d\n", row.name.c_str(), name, worst);
      EXPECT_LE(worst, row.tolerance) << name;
    }
  }
}

}  // namespace
}  // namespace vexa
