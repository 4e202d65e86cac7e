#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vexa/src/core/color_image_filter.h"
#include "vexa/src/core/quad_path_iterator.h"
#include "vexa/src/svg/svg_export_paint.h"
#include "vexa/src/svg/svg_filter_context.h"
#include "vexa/src/svg/svg_named_color.h"
#include "vexa/src/svg/svg_number.h"
#include "vexa/src/svg/svg_path_data.h"
#include "vexa/src/svg/svg_shape.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/svg_oracles.h"

namespace vexa {
namespace {

TEST(SVGNumberTest, ReadsSVGNumbersOnly) {
  struct Row {
    const char* text;
    bool ok;
    float value;
    int consumed;  // bytes read
  };
  const Row rows[] = {
      {"1", true, 1, 1},      {"  -1.5", true, -1.5f, 6},   {"+.5", true, 0.5f, 3},
      {"1e3", true, 1000, 3}, {"1.5E-2x", true, 0.015f, 6}, {"2.", true, 2, 2},
      {"1e", true, 1, 1},     {"1.5.5", true, 1.5f, 3},     {"0x10", true, 0, 1},
      {"1e-999", true, 0, 6}, {"1e999", false, 0, 0},       {"1e39", false, 0, 0},
      {"inf", false, 0, 0},   {"-infinity", false, 0, 0},   {"nan", false, 0, 0},
      {".", false, 0, 0},     {"-", false, 0, 0},           {"", false, 0, 0},
      {"e5", false, 0, 0},    {",1", false, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    float value = -7;
    const char* end = SVGParseNumber(row.text, &value);
    if (!row.ok) {
      EXPECT_EQ(end, nullptr);
      continue;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - row.text, row.consumed);
    EXPECT_FLOAT_EQ(value, row.value);
  }
  float values[3];
  const char* text = " 1,2 ;  3";
  ASSERT_NE(SVGParseNumbers(text, values, 3), nullptr);
  EXPECT_EQ(values[2], 3);
  EXPECT_EQ(SVGParseNumbers("1, x", values, 2), nullptr);
  // The reading does not follow the C locale.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
    float value = 0;
    EXPECT_NE(SVGParseNumber("1.25", &value), nullptr);
    EXPECT_EQ(value, 1.25f);
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(SVGNumberTest, WritesNumbersAndColours) {
  const std::pair<float, const char*> numbers[] = {{10, "10"},        {1.5f, "1.5"}, {0.12345f, "0.1235"},
                                                   {-2.25f, "-2.25"}, {0, "0"},      {100.00001f, "100"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(SVGNumberToString(value), text) << value;
  struct Row {
    Color color;
    const char* text;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Row rows[] = {
      {{1, 1, 1, 1}, "#FFF"},
      {{0.2f, 0.4f, 0.6f, 1}, "#369"},
      {{0.1f, 0.5f, 0.9f, 1}, "#197FE5"},
      {{0.2f, 0.4f, 0.6f, 0.5f}, "#369"},
      {{0, 0, 0, 0}, "#000"},
      {{2, -1, nan, 1}, "#F00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(SVGExportColorText(row.color), row.text);
    const SVGExportPaint paint(row.color);
    EXPECT_EQ(paint.colorText, row.text);
    EXPECT_TRUE(paint.filterReference.empty());
    EXPECT_TRUE(paint.extraText.empty());
    EXPECT_EQ(paint.color.alpha, row.color.alpha);
  }
}

std::string Absolute(const std::string& d) {
  auto path = SVGPathData::Parse(d);
  return path == nullptr ? "<none>" : SVGPathData::Write(*path, SVGPathEncoding::Absolute);
}

TEST(SVGPathDataTest, ParsesCommandsAndRefusesMalformedData) {
  struct Row {
    const char* d;
    const char* written;  // "<none>": refused
  };
  const Row rows[] = {
      {"", ""},
      {"M 1 2 3 4", "M1,2L3,4"},
      {"m 1 2 3 4", "M1,2L4,6"},
      {"M1,2;3,4", "M1,2L3,4"},
      {"M1 2 H 5 V 7 h 1 v 1", "M1,2L5,2L5,7L6,7L6,8"},
      {"M0 0 S 10 10 20 0", "M0,0C0,0 10,10 20,0"},
      {"M0 0 C 1 2 3 4 5 6 S 7 8 9 10", "M0,0C1,2 3,4 5,6C7,8 7,8 9,10"},
      {"M0 0 Q 5 10 10 0 T 20 0", "M0,0Q5,10 10,0Q15,-10 20,0"},
      {"M0 0 T 20 0", "M0,0Q0,0 20,0"},
      {"m1 1 l2 0 0 2 z m1 1 l1 0", "M1,1L3,1L3,3L1,1ZM2,2L3,2"},
      {"M-1.5-2.5L.5.5", "M-1.5,-2.5L0.5,0.5"},
      {"M0,0 L10,0 Z 5 5", "<none>"},
      {"5 5", "<none>"},
      {"M0 0 L 1 1 X", "<none>"},
      {"M0 0 L 1", "<none>"},
      {"M0 0 A 5 5 0 2 0 10 0", "<none>"},
      {"M 1e999 0", "<none>"},
      {"M inf 0", "<none>"},
      {"M nan 0", "<none>"},
      {"M 0x10 0", "<none>"},
      // Finite numbers whose arc overflows.
      {"a23e37 2 4 013 0135", "<none>"},
  };
  for (const auto& row : rows) EXPECT_EQ(Absolute(row.d), row.written) << row.d;
  // Arc flags may run together: large arc 1, sweep 0, end (10, 0).
  auto arc = SVGPathData::Parse("M0 0 A 5 5 0 10 10 0");
  ASSERT_NE(arc, nullptr);
  Point last = {};
  ASSERT_TRUE(arc->getLastPoint(&last));
  EXPECT_NEAR(last.x, 10, 1e-4);
  EXPECT_NEAR(last.y, 0, 1e-4);
  // Sweep 1 turns clockwise on the y-down canvas: from (0, 0) to (10, 0) round (5, 0) it passes
  // above (negative y); sweep 0 passes below.
  EXPECT_GT(arc->getBounds().bottom, 4.9f);
  auto other = SVGPathData::Parse("M0 0 A 5 5 0 1 1 10 0");
  ASSERT_NE(other, nullptr);
  EXPECT_LT(other->getBounds().top, -4.9f);
}

TEST(SVGPathDataTest, WritesEveryVerbAndClosesExplicitly) {
  Path path;
  path.moveTo(10, 20);
  path.lineTo(30, 40);
  path.quadTo(1, 2, 3, 4);
  path.cubicTo(5, 6, 7, 8, 9.5f, 10.25f);
  path.close();
  path.moveTo(0, 0);
  path.lineTo(5, 0);
  path.lineTo(0, 0);
  path.close();
  EXPECT_EQ(SVGPathData::Write(path, SVGPathEncoding::Absolute),
            "M10,20L30,40Q1,2 3,4C5,6 7,8 9.5,10.25L10,20ZM0,0L5,0L0,0Z");
  EXPECT_EQ(SVGPathData::Write(path, SVGPathEncoding::Relative),
            "m10,20l20,20q-29,-38 -27,-36c2,2 4,4 6.5,6.25l0.5,9.75Zm-10,-20l5,0l-5,0Z");
  // A conic is written as quads.
  Path conic;
  conic.moveTo(0, 0);
  conic.conicTo(10, 0, 10, 10, 0.7f);
  const auto text = SVGPathData::Write(conic, SVGPathEncoding::Absolute);
  EXPECT_EQ(text.find('C'), std::string::npos);
  EXPECT_NE(text.find('Q'), std::string::npos);
}

// Writes random paths on a grid of sixteenths (exact in four decimals) in both encodings and
// reads them back: the points come back unchanged.
TEST(SVGPathDataTest, WrittenPathsReadBackToTheSamePoints) {
  std::mt19937 random(26);
  std::uniform_int_distribution<int> coordinate(-16000, 16000);
  std::uniform_int_distribution<int> verb(0, 4);
  auto point = [&] { return Point{coordinate(random) / 16.0f, coordinate(random) / 16.0f}; };
  for (int round = 0; round < 200; ++round) {
    Path path;
    path.moveTo(point());
    const int count = 1 + round % 23;
    for (int i = 0; i < count; ++i) {
      switch (verb(random)) {
        case 0:
          path.lineTo(point());
          break;
        case 1:
          path.quadTo(point(), point());
          break;
        case 2:
          path.cubicTo(point(), point(), point());
          break;
        case 3:
          path.close();
          path.moveTo(point());
          break;
        default:
          path.lineTo(point());
          path.close();
          break;
      }
    }
    const auto absolute = SVGPathData::Write(path, SVGPathEncoding::Absolute);
    for (auto encoding : {SVGPathEncoding::Absolute, SVGPathEncoding::Relative}) {
      const auto written = SVGPathData::Write(path, encoding);
      auto parsed = SVGPathData::Parse(written);
      ASSERT_NE(parsed, nullptr) << written;
      ASSERT_EQ(SVGPathData::Write(*parsed, SVGPathEncoding::Absolute), absolute) << written;
    }
  }
}

// Parsed path data filled through our canvas against rsvg-convert and resvg filling the same "d".
TEST(SVGPathDataTest, FilledPathsMatchSvgRenderers) {
  constexpr int kSize = 64;
  struct Row {
    const char* d;
    const char* fillRule;
  };
  const Row rows[] = {
      {"M8 8 h40 v20 h-40 z M20 36 l30 20 -40 0 z", "nonzero"},
      {"M32 4 C60 4 60 60 32 60 S4 4 32 4 z", "nonzero"},
      {"M4 32 Q32 -20 60 32 T4 32", "nonzero"},
      {"M10 50 A20 14 30 1 1 54 50 z", "nonzero"},
      {"M8 8 L56 8 56 56 8 56 z m10 10 l28 0 0 28 -28 0 z", "evenodd"},
      {"m32,6 7,18 19,0 -15,11 6,19 -17,-11 -17,11 6,-19 -15,-11 19,0 z", "evenodd"},
  };
  const bool resvg = ResvgAvailable();
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.d);
    auto path = SVGPathData::Parse(row.d);
    ASSERT_NE(path, nullptr);
    if (std::string(row.fillRule) == "evenodd") path->setFillType(PathFillType::EvenOdd);
    GPUCase gpuCase = CanvasCase("path",
                                 [&](Canvas* canvas) {
                                   CanvasPaint paint;
                                   paint.paint.setColor({0.1f, 0.3f, 0.8f, 1});
                                   canvas->drawPath(*path, paint);
                                 },
                                 {});
    gpuCase.width = gpuCase.height = kSize;
    const auto pixels = RenderGPUCase(scope, gpuCase);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize * 4));
    const std::string svg =
        std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">") +
        "<path fill=\"#1a4dcc\" fill-rule=\"" + row.fillRule + "\" d=\"" + row.d + "\"/></svg>";
    std::vector<std::pair<const char*, std::vector<uint8_t>>> oracles = {
        {"rsvg-convert", RenderSvgWithRsvg(svg, kSize, kSize)}};
    if (resvg) oracles.push_back({"resvg", RenderSvgWithResvg(svg, kSize, kSize)});
    for (const auto& [name, expected] : oracles) {
      ASSERT_EQ(expected.size(), pixels.size()) << name;
      const auto difference = CompareWithOracle(pixels, expected, kSize, kSize);
      EXPECT_LE(difference.worstFlat, 2) << name;
      EXPECT_LE(difference.worstEdge, 160) << name;
      EXPECT_LE(difference.mean, 2.0) << name;
    }
  }
}

TEST(SVGNamedColorTest, EveryKeywordMatchesRsvg) {
  // The 148 keywords of CSS Color Level 4, in byte order; rsvg-convert gives their values.
  static const char* const kKeywords[] = {
      "aliceblue",
      "antiquewhite",
      "aqua",
      "aquamarine",
      "azure",
      "beige",
      "bisque",
      "black",
      "blanchedalmond",
      "blue",
      "blueviolet",
      "brown",
      "burlywood",
      "cadetblue",
      "chartreuse",
      "chocolate",
      "coral",
      "cornflowerblue",
      "cornsilk",
      "crimson",
      "cyan",
      "darkblue",
      "darkcyan",
      "darkgoldenrod",
      "darkgray",
      "darkgreen",
      "darkgrey",
      "darkkhaki",
      "darkmagenta",
      "darkolivegreen",
      "darkorange",
      "darkorchid",
      "darkred",
      "darksalmon",
      "darkseagreen",
      "darkslateblue",
      "darkslategray",
      "darkslategrey",
      "darkturquoise",
      "darkviolet",
      "deeppink",
      "deepskyblue",
      "dimgray",
      "dimgrey",
      "dodgerblue",
      "firebrick",
      "floralwhite",
      "forestgreen",
      "fuchsia",
      "gainsboro",
      "ghostwhite",
      "gold",
      "goldenrod",
      "gray",
      "green",
      "greenyellow",
      "grey",
      "honeydew",
      "hotpink",
      "indianred",
      "indigo",
      "ivory",
      "khaki",
      "lavender",
      "lavenderblush",
      "lawngreen",
      "lemonchiffon",
      "lightblue",
      "lightcoral",
      "lightcyan",
      "lightgoldenrodyellow",
      "lightgray",
      "lightgreen",
      "lightgrey",
      "lightpink",
      "lightsalmon",
      "lightseagreen",
      "lightskyblue",
      "lightslategray",
      "lightslategrey",
      "lightsteelblue",
      "lightyellow",
      "lime",
      "limegreen",
      "linen",
      "magenta",
      "maroon",
      "mediumaquamarine",
      "mediumblue",
      "mediumorchid",
      "mediumpurple",
      "mediumseagreen",
      "mediumslateblue",
      "mediumspringgreen",
      "mediumturquoise",
      "mediumvioletred",
      "midnightblue",
      "mintcream",
      "mistyrose",
      "moccasin",
      "navajowhite",
      "navy",
      "oldlace",
      "olive",
      "olivedrab",
      "orange",
      "orangered",
      "orchid",
      "palegoldenrod",
      "palegreen",
      "paleturquoise",
      "palevioletred",
      "papayawhip",
      "peachpuff",
      "peru",
      "pink",
      "plum",
      "powderblue",
      "purple",
      "rebeccapurple",
      "red",
      "rosybrown",
      "royalblue",
      "saddlebrown",
      "salmon",
      "sandybrown",
      "seagreen",
      "seashell",
      "sienna",
      "silver",
      "skyblue",
      "slateblue",
      "slategray",
      "slategrey",
      "snow",
      "springgreen",
      "steelblue",
      "tan",
      "teal",
      "thistle",
      "tomato",
      "turquoise",
      "violet",
      "wheat",
      "white",
      "whitesmoke",
      "yellow",
      "yellowgreen",
  };
  ASSERT_EQ(std::size(kKeywords), 148u);
  constexpr int kColumns = 16;
  constexpr int kCell = 4;
  const int rowsCount = (148 + kColumns - 1) / kColumns;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kColumns * kCell) +
                    "\" height=\"" + std::to_string(rowsCount * kCell) + "\" shape-rendering=\"crispEdges\">";
  for (int i = 0; i < 148; ++i) {
    svg += "<rect x=\"" + std::to_string(i % kColumns * kCell) + "\" y=\"" +
           std::to_string(i / kColumns * kCell) + "\" width=\"4\" height=\"4\" fill=\"" + kKeywords[i] +
           "\"/>";
  }
  svg += "</svg>";
  const auto pixels = RenderSvgWithRsvg(svg, kColumns * kCell, rowsCount * kCell);
  ASSERT_FALSE(pixels.empty());
  for (int i = 0; i < 148; ++i) {
    SCOPED_TRACE(kKeywords[i]);
    if (i > 0) {
      EXPECT_LT(std::string(kKeywords[i - 1]), kKeywords[i]);
    }
    Color color;
    const char* end = FindNamedColor(kKeywords[i], &color);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, '\0');
    const size_t x = static_cast<size_t>(i % kColumns * kCell + 2);
    const size_t y = static_cast<size_t>(i / kColumns * kCell + 2);
    const uint8_t* p = &pixels[(y * kColumns * kCell + x) * 4];
    EXPECT_EQ(std::lround(color.red * 255), p[0]);
    EXPECT_EQ(std::lround(color.green * 255), p[1]);
    EXPECT_EQ(std::lround(color.blue * 255), p[2]);
    EXPECT_EQ(color.alpha, 1.0f);
  }
  Color color;
  ASSERT_NE(FindNamedColor("rebeccapurple", &color), nullptr);
  EXPECT_EQ(std::lround(color.red * 255), 102);
  EXPECT_EQ(std::lround(color.green * 255), 51);
  EXPECT_EQ(std::lround(color.blue * 255), 153);
  Color gray;
  Color grey;
  FindNamedColor("gray", &gray);
  FindNamedColor("grey", &grey);
  EXPECT_EQ(gray, grey);
  EXPECT_NE(FindNamedColor("red"), nullptr);
  for (const char* text : {"Red", "red ", "transparent", "currentColor", "", "zzz", "a", "yellowgreenish"}) {
    EXPECT_EQ(FindNamedColor(text, &color), nullptr) << text;
  }
  EXPECT_EQ(FindNamedColor(nullptr), nullptr);
}

TEST(SVGFilterContextTest, ResolvesInputsResultsAndSubregions) {
  using Kind = SVGFilterInput::Kind;
  const Rect region = Rect::MakeLTRB(-10, -10, 110, 110);
  SVGFilterContext context(region, 0);
  SVGPresentationAttributes attributes;
  attributes.fill = Paint();
  attributes.fill->setColor({1, 0, 0, 0.5f});
  const SVGRenderContext withFill(nullptr, {100, 100}, attributes);
  const SVGRenderContext bare(nullptr, {100, 100});
  // Before any primitive: the source graphic in sRGB over the filter region.
  EXPECT_TRUE(context.lastResultIsSource());
  EXPECT_EQ(context.inputFilter(bare, {Kind::Unspecified, ""}), nullptr);
  EXPECT_EQ(context.inputColorSpace(bare, {Kind::Unspecified, ""}), SVGColorspace::SRGB);
  EXPECT_EQ(context.inputSubregion({Kind::Unspecified, ""}), region);
  // SourceAlpha: black with the source's alpha.
  auto alpha = context.inputFilter(bare, {Kind::SourceAlpha, ""});
  ASSERT_NE(alpha, nullptr);
  ASSERT_EQ(alpha->type(), ImageFilter::Type::Color);
  const auto& alphaFilter = static_cast<const ColorImageFilter&>(*alpha).colorFilter();
  const Color filtered = alphaFilter->filterColor({0.8f, 0.4f, 0.2f, 0.6f});
  EXPECT_FLOAT_EQ(filtered.red, 0);
  EXPECT_FLOAT_EQ(filtered.green, 0);
  EXPECT_FLOAT_EQ(filtered.blue, 0);
  EXPECT_FLOAT_EQ(filtered.alpha, 0.6f);
  // Fill and stroke paints: a filter with the paint, none without.
  EXPECT_NE(context.inputFilter(withFill, {Kind::FillPaint, ""}), nullptr);
  EXPECT_EQ(context.inputFilter(withFill, {Kind::StrokePaint, ""}), nullptr);
  EXPECT_EQ(context.inputFilter(bare, {Kind::FillPaint, ""}), nullptr);
  // Unknown names and the background inputs stand for the source graphic.
  for (const auto& input :
       {SVGFilterInput{Kind::Result, "missing"}, SVGFilterInput{Kind::BackgroundImage, ""},
        SVGFilterInput{Kind::BackgroundAlpha, ""}, SVGFilterInput{Kind::SourceGraphic, ""}}) {
    EXPECT_EQ(context.inputFilter(bare, input), nullptr);
    EXPECT_EQ(context.inputColorSpace(bare, input), SVGColorspace::SRGB);
    EXPECT_EQ(context.inputSubregion(input), region);
  }
  // Named results; a later one of the same name replaces the first.
  auto first = ImageFilter::Blur(1, 1);
  auto second = ImageFilter::Blur(2, 2);
  context.addResult("blur", first, Rect::MakeLTRB(0, 0, 10, 10), SVGColorspace::LinearRGB);
  context.addResult("blur", second, Rect::MakeLTRB(0, 0, 20, 20), SVGColorspace::SRGB);
  EXPECT_EQ(context.inputFilter(bare, {Kind::Result, "blur"}), second);
  EXPECT_EQ(context.inputSubregion({Kind::Result, "blur"}), Rect::MakeLTRB(0, 0, 20, 20));
  context.setLastResult(first, Rect::MakeLTRB(1, 2, 3, 4), SVGColorspace::LinearRGB);
  EXPECT_FALSE(context.lastResultIsSource());
  EXPECT_EQ(context.inputFilter(bare, {Kind::Unspecified, ""}), first);
  EXPECT_EQ(context.inputColorSpace(bare, {Kind::Unspecified, ""}), SVGColorspace::LinearRGB);
  EXPECT_EQ(context.inputSubregion({Kind::Unspecified, ""}), Rect::MakeLTRB(1, 2, 3, 4));
  EXPECT_DEATH(context.addResult("", first, region, SVGColorspace::SRGB), "fatal error");
}

// Records what the shape base asks of it.
class RecordingShape final : public SVGShape {
 public:
  RecordingShape() : SVGShape(SVGTag::Rect) {}
  Path asPath(const SVGRenderContext&) const override { return {}; }
  Rect objectBoundingBox(const SVGRenderContext&) const override { return Rect::MakeWH(30, 20); }
  void drawWithPaint(Canvas*, const SVGLengthContext& lengths, const Paint& paint,
                     bool evenOdd) const override {
    calls.push_back({"plain", paint.getColor(), evenOdd, lengths.viewportWidth});
  }
  void drawWithPaintAndEffect(Canvas*, const SVGLengthContext& lengths, const Paint& paint, bool evenOdd,
                              const std::shared_ptr<PathEffect>& effect) const override {
    calls.push_back(
        {effect != nullptr ? "dashed" : "no effect", paint.getColor(), evenOdd, lengths.viewportWidth});
  }
  struct Call {
    std::string kind;
    Color color;
    bool evenOdd;
    float viewportWidth;
  };
  mutable std::vector<Call> calls;
};

TEST(SVGShapeTest, FillsThenStrokesWithTheCurrentPaints) {
  const Color red = {1, 0, 0, 1};
  const Color blue = {0, 0, 1, 1};
  auto paint = [](const Color& color) {
    Paint p;
    p.setColor(color);
    return p;
  };
  struct Row {
    const char* name;
    SVGPresentationAttributes attributes;
    std::vector<std::string> kinds;
  };
  std::vector<Row> rows;
  rows.push_back(
      {"fill and stroke", {SVGFillRule::NonZero, paint(red), paint(blue), {}, 0}, {"plain", "plain"}});
  rows.push_back({"stroke only", {SVGFillRule::EvenOdd, std::nullopt, paint(blue), {}, 0}, {"plain"}});
  rows.push_back(
      {"dashed stroke", {SVGFillRule::NonZero, paint(red), paint(blue), {4, 2, 1}, 1}, {"plain", "dashed"}});
  rows.push_back({"nothing", {SVGFillRule::NonZero, std::nullopt, std::nullopt, {}, 0}, {}});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingShape shape;
    shape.render(SVGRenderContext(nullptr, {100, 80}, row.attributes));
    ASSERT_EQ(shape.calls.size(), row.kinds.size());
    for (size_t i = 0; i < row.kinds.size(); ++i) {
      EXPECT_EQ(shape.calls[i].kind, row.kinds[i]);
      // The caller's length context is handed on; the fill comes first.
      EXPECT_EQ(shape.calls[i].viewportWidth, 100);
      EXPECT_EQ(shape.calls[i].evenOdd, row.attributes.fillRule == SVGFillRule::EvenOdd);
    }
    if (row.kinds.size() == 2) {
      EXPECT_EQ(shape.calls[0].color, red);
      EXPECT_EQ(shape.calls[1].color, blue);
    }
  }
  RecordingShape shape;
  EXPECT_FALSE(shape.hasChildren());
  auto child = std::make_shared<RecordingShape>();
  testing::internal::CaptureStderr();
  shape.appendChild(child);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot append child nodes to an SVG shape.\n");
  EXPECT_EQ(child.use_count(), 1);
  EXPECT_FALSE(shape.hasChildren());
}

}  // namespace
}  // namespace vexa
