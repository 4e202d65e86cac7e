// The SVG import: markup preparation (fragments, alpha colours), the parsed model, and the nodes
// that the node creator records for a drawing: frame sizing, scaling and offsets, groups, masks
// and clips, shapes with their paints and strokes, texts, vector geometry checked against an
// independent renderer (rsvg-convert), and hostile markup.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "behavior/src/svg/svg_markup.h"
#include "behavior/src/svg/svg_node_creator.h"
#include "behavior/src/svg/svg_parse.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/name_numbers.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/nodes/node_reads.h"
#include "vexa/src/svg/svg_document.h"

namespace behavior {
namespace {

using dataproc::NodePtr;

// ---- markup preparation ----

TEST(SvgMarkup, FragmentsAreCutOutOfText) {
  struct Case {
    std::string text;
    std::string fragment;  // empty: none
  } cases[] = {
      {"abc<svg/>", "<svg/>"},
      {"<svg><svg></svg></svg>", "<svg><svg></svg>"},
      {"before <svg width=\"1\"><rect/></svg> after <svg></svg>", "<svg width=\"1\"><rect/></svg>"},
      {"<sv", ""},
      {"no drawing here", ""},
      {"<svg unterminated", ""},
  };
  for (const Case& c : cases) {
    auto map = extractSvgFragment(c.text);
    if (c.fragment.empty()) {
      EXPECT_TRUE(map.empty()) << c.text;
    } else {
      ASSERT_EQ(map.size(), 1u) << c.text;
      EXPECT_EQ(map.begin()->first, "Frame");
      EXPECT_EQ(map.begin()->second, c.fragment);
    }
  }
}

TEST(SvgMarkup, AlphaColoursBecomeOpacities) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {R"svg(<rect fill="#FF000080"/>)svg", R"svg(<rect fill="#ff0000" fill-opacity="0.501961" />)svg"},
      {R"svg(<rect style="fill:#00ff0080"/>)svg",
       R"svg(<rect style="fill:#00ff00;fill-opacity:0.501961" />)svg"},
      {R"svg(<g style="fill: red; stroke : blue" id="#x">)svg",
       R"svg(<g style="fill:red;stroke:blue" id="#x">)svg"},
      {R"svg(<rect fill="#f008" fill-opacity="0.5"/>)svg",
       R"svg(<rect fill="#ff0000" fill-opacity="0.266667" />)svg"},
      {R"svg(<rect style="fill-opacity:0.5" fill-opacity="0.5" fill="#123"/>)svg",
       R"svg(<rect style="fill-opacity:0.25" fill="#123" />)svg"},
      {R"svg(<rect fill='#0000ff80'>)svg", R"svg(<rect fill='#0000ff' fill-opacity='0.501961'>)svg"},
      {R"svg(<path hidden fill="#f008"/>)svg",
       R"svg(<path hidden="" fill="#ff0000" fill-opacity="0.533333" />)svg"},
      {R"svg(<path href=a/b fill=#f008 />)svg",
       R"svg(<path href=a b="" fill=#ff0000 fill-opacity="0.533333" />)svg"},
      {R"svg(<rect fill="#ff0000"/>)svg", R"svg(<rect fill="#ff0000"/>)svg"},
      {R"svg(<rect fill="red"/>)svg", R"svg(<rect fill="red"/>)svg"},
      {R"svg(<!-- <rect fill="#f008"/> --><rect stroke="#00000000"/>)svg",
       R"svg(<!-- <rect fill="#f008"/> --><rect stroke="#000000" stroke-opacity="0" />)svg"},
      {R"svg(<rect title="a>b" fill="#ffffffff"/>)svg",
       R"svg(<rect title="a>b" fill="#ffffff" fill-opacity="1" />)svg"},
      {R"svg(<rect fill="#f008)svg", R"svg(<rect fill="#f008)svg"},
      {"#<", "#<"},
  };
  for (const Case& c : cases) EXPECT_EQ(normaliseSvgColours(c.in), c.out) << c.in;
  EXPECT_EQ(svg_markup::formatOpacity(1), "1");
  EXPECT_EQ(svg_markup::formatOpacity(0.5f), "0.5");
  EXPECT_EQ(svg_markup::formatOpacity(-3), "0");
  EXPECT_FLOAT_EQ(svg_markup::parseOpacity("50%"), 50);
  EXPECT_FLOAT_EQ(svg_markup::parseOpacity("x"), 1);
}

// ---- parsed model ----

std::vector<std::shared_ptr<svg_parse::Node>> parse(const std::string& markup) {
  auto document = vexa::SVGDocument::Make(markup);
  EXPECT_NE(document, nullptr) << markup;
  return document ? svg_parse::collectNodes(*document) : std::vector<std::shared_ptr<svg_parse::Node>>{};
}

TEST(SvgParse, ElementsBecomeRecords) {
  EXPECT_TRUE(
      parse(R"svg(<svg><defs><rect id="r" width="5" height="5"/></defs><use href="#r"/></svg>)svg").empty());
  EXPECT_TRUE(
      parse(R"svg(<svg><svg><rect width="5" height="5"/></svg><image href="data:image/png;base64,AA" )svg"
            R"svg(width="5" height="5"/><foo/></svg>)svg")
          .empty());

  auto nodes = parse(
      R"svg(<svg><circle r="5"/><ellipse rx="3"/><path d="M0 0" stroke="red" )svg"
      R"svg(stroke-dasharray="4 2 1" stroke-linecap="round" stroke-linejoin="bevel"/>)svg"
      R"svg(<image href="0123456789abcdef0123456789ABCDEF01234567||12" width="8" height="4"/></svg>)svg");
  ASSERT_EQ(nodes.size(), 4u);
  auto circle = std::static_pointer_cast<svg_parse::EllipseNode>(nodes[0]);
  EXPECT_EQ(circle->kind, svg_parse::kEllipse);
  EXPECT_FLOAT_EQ(circle->rx, 5);
  EXPECT_FLOAT_EQ(circle->ry, 5);
  ASSERT_TRUE(circle->fill->color);  // the default fill is opaque black
  EXPECT_FLOAT_EQ(circle->fill->color->a, 1);
  EXPECT_TRUE(circle->stroke->empty());
  auto ellipse = std::static_pointer_cast<svg_parse::EllipseNode>(nodes[1]);
  EXPECT_FLOAT_EQ(ellipse->rx, 0);
  EXPECT_FLOAT_EQ(ellipse->ry, 0);
  auto path = std::static_pointer_cast<svg_parse::PathNode>(nodes[2]);
  EXPECT_EQ(path->dashes, (std::vector<float>{4, 2, 1, 4, 2, 1}));
  EXPECT_EQ(path->strokeCap, 1);
  EXPECT_EQ(path->strokeJoin, 2);
  auto image = std::static_pointer_cast<svg_parse::RectNode>(nodes[3]);
  ASSERT_TRUE(image->fill->pattern);
  EXPECT_EQ(image->fill->pattern->layers[0].index, 12);
  EXPECT_FLOAT_EQ(image->fill->pattern->layers[0].width, 8);
}

TEST(SvgParse, InheritanceClipsAndPaintReferences) {
  auto nodes = parse(R"svg(<svg width="200" height="100">
      <defs>
        <clipPath id="c"><rect width="10" height="10" stroke="red"/><g><path d="M0 0 L5 5 L0 5"/></g></clipPath>
        <linearGradient id="g" x1="0" x2="1"><stop offset="0" stop-color="red"/>
          <stop offset="150%" stop-color="#00f" stop-opacity="0.5"/></linearGradient>
        <linearGradient id="h" href="#g" gradientTransform="rotate(90)"/>
      </defs>
      <g fill="blue" stroke-width="3" opacity="2" mix-blend-mode="multiply" transform="translate(5 6) scale(2)">
        <rect width="50%" height="10" stroke="green" clip-path="url(#c)"/>
        <rect width="1" height="1" fill="url(#h)"/>
        <rect width="1" height="1" fill="url(#missing)"/>
        <rect width="1" height="1" fill="url(#c)"/>
      </g></svg>)svg");
  ASSERT_EQ(nodes.size(), 1u);
  auto group = std::static_pointer_cast<svg_parse::GroupNode>(nodes[0]);
  EXPECT_FLOAT_EQ(group->opacity, 1);
  EXPECT_EQ(group->blendMode, 3);
  EXPECT_FLOAT_EQ(group->transform.getTranslateX(), 5);
  EXPECT_FLOAT_EQ(group->transform.getScaleX(), 2);
  ASSERT_EQ(group->children.size(), 4u);
  auto clipped = std::static_pointer_cast<svg_parse::RectNode>(group->children[0]);
  EXPECT_FLOAT_EQ(clipped->width, 100);  // 50% of the viewport width
  ASSERT_TRUE(clipped->fill->color);
  EXPECT_FLOAT_EQ(clipped->fill->color->b, 1);  // inherited blue
  EXPECT_FLOAT_EQ(clipped->strokeWidth, 3);
  ASSERT_TRUE(clipped->maskAndClip && clipped->maskAndClip->clip);
  auto clip = clipped->maskAndClip->clip;
  ASSERT_EQ(clip->children.size(), 2u);
  auto clipRect = std::static_pointer_cast<svg_parse::RectNode>(clip->children[0]);
  EXPECT_TRUE(clipRect->stroke->empty());
  ASSERT_TRUE(clipRect->fill->color);
  auto clipPath = std::static_pointer_cast<svg_parse::PathNode>(
      std::static_pointer_cast<svg_parse::GroupNode>(clip->children[1])->children[0]);
  EXPECT_TRUE(clipPath->closeContours);

  auto gradient = std::static_pointer_cast<svg_parse::RectNode>(group->children[1])->fill->gradient;
  ASSERT_TRUE(gradient);
  ASSERT_EQ(gradient->stops.size(), 2u);  // taken from the referenced gradient
  EXPECT_FLOAT_EQ(gradient->stops[1].offset, 1);
  EXPECT_FLOAT_EQ(gradient->stops[1].color.a, 0.5f);
  // rotate(90) turns the unit direction (1, 0) into (0, 1).
  vexa::Point end[1] = {{1, 0}};
  gradient->transform.mapPoints(end, 1);
  EXPECT_NEAR(end[0].x, 0, 1e-5);
  EXPECT_NEAR(end[0].y, 1, 1e-5);
  auto missing = std::static_pointer_cast<svg_parse::RectNode>(group->children[2])->fill;
  ASSERT_TRUE(missing->color);
  EXPECT_FLOAT_EQ(missing->color->r, 0);
  EXPECT_TRUE(std::static_pointer_cast<svg_parse::RectNode>(group->children[3])->fill->empty());
}

TEST(SvgParse, TextLinesFontsAndAnchors) {
  auto nodes = parse(
      R"svg(<svg><text x="10" y="30" font-size="20" font-family="'Noto Sans', serif")svg"
      R"svg( font-weight="700" text-anchor="middle">a<tspan x="10" y="60">  b  c </tspan></text></svg>)svg");
  ASSERT_EQ(nodes.size(), 1u);
  auto text = std::static_pointer_cast<svg_parse::TextNode>(nodes[0]);
  EXPECT_EQ(text->lines, (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(text->fontFamily, "Noto Sans");
  EXPECT_FLOAT_EQ(text->fontSize, 20);
  EXPECT_EQ(text->bold, 1);
  EXPECT_EQ(text->textAnchor, 1);
  EXPECT_EQ(text->lineHeightUnit, 1);
  EXPECT_FLOAT_EQ(text->lineHeight, 150);
  EXPECT_FLOAT_EQ(text->transform.getTranslateX(), 10);
  EXPECT_FLOAT_EQ(text->transform.getTranslateY(), 10);  // one font size above the baseline

  struct Family {
    std::string in, out;
  } families[] = {{"'Noto Sans'", "Noto Sans"},
                  {R"svg(  "Arial"  )svg", "Arial"},
                  {"SANS-SERIF", ""},
                  {"fantasy", ""},
                  {"", ""},
                  {"Arial, sans-serif", "Arial, sans-serif"}};
  for (const Family& f : families) EXPECT_EQ(normalizeSvgFontFamily(f.in), f.out) << f.in;
}

TEST(SvgParse, HostileMarkup) {
  // Entity expansion is refused by the XML reader; malformed XML gives no document.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\">";
  std::string previous = "a";
  for (int i = 1; i < 12; ++i) {
    std::string name = "e" + std::to_string(i);
    laughs += "<!ENTITY " + name + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&" + previous + ";";
    laughs += "\">";
    previous = name;
  }
  laughs += "]><svg><text>&" + previous + ";</text></svg>";
  EXPECT_EQ(vexa::SVGDocument::Make(laughs), nullptr);
  EXPECT_EQ(vexa::SVGDocument::Make("<svg><rect></svg>"), nullptr);
  EXPECT_EQ(vexa::SVGDocument::Make("<html/>"), nullptr);
  // External entities are never loaded.
  auto external = vexa::SVGDocument::Make(
      R"svg(<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]><svg>&x;</svg>)svg");
  if (external) {
    for (const auto& child : external->root()->children)
      EXPECT_EQ(child->text.find("root"), std::string::npos);
  }

  // Deep nesting: elements past the depth limit are left out, nothing recurses without bound.
  std::string deep = "<svg>";
  for (int i = 0; i < 100000; ++i) deep += "<g>";
  deep += "<rect width=\"1\" height=\"1\"/>";
  for (int i = 0; i < 100000; ++i) deep += "</g>";
  deep += "</svg>";
  auto nodes = parse(deep);
  ASSERT_EQ(nodes.size(), 1u);

  // Huge and missing numbers, self-referencing clips and gradients.
  nodes = parse(
      R"svg(<svg><rect width="1e39" height="3e38" x="abc"/><circle/><path d="M 0 0 L 1e999 0"/>)svg"
      R"svg(<polyline points="1"/><clipPath id="c"><rect width="1" height="1" clip-path="url(#c)"/></clipPath>)svg"
      R"svg(<linearGradient id="g" href="#g"/><rect width="2" height="2" clip-path="url(#c)" fill="url(#g)"/>)svg"
      R"svg(<g transform="scale(3e38) rotate(1e30)"><rect width="3e38" height="1"/></g></svg>)svg");
  ASSERT_GE(nodes.size(), 3u);
  auto rect = std::static_pointer_cast<svg_parse::RectNode>(nodes[0]);
  EXPECT_FLOAT_EQ(rect->x, 0);
  EXPECT_FLOAT_EQ(rect->width, 0);  // not a finite number: the default
}

// ---- node creation ----

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Import : dataproc::testing::TreeFixture {
  std::shared_ptr<dataproc::NodeTreeEditor> editor = dataproc::NodeTreeEditor::attachTo(*tree);
  std::shared_ptr<dataproc::Commander> commander = std::make_shared<dataproc::Commander>();
  std::shared_ptr<entity::EntityPools> pools = dataproc::testing::enginePools();
  NodePtr page;
  SvgImportContext context;

  Import() {
    add(1, 1);
    page = add(2, 2, 1, "O", "Page 1");
    context = {tree, commander, std::make_shared<dataproc::GUIDGenerator>(), std::make_shared<int>(0),
               nullptr};
  }

  // The frames made from the sources, read back from the committed tree.
  dataproc::NodeList run(std::vector<std::string> svgs, vexa::Point centre = {0, 0},
                         NodePtr parent = nullptr) {
    std::vector<std::shared_ptr<SvgSource>> sources;
    for (auto& s : svgs) sources.push_back(std::make_shared<SvgSource>(SvgSource{s, "Frame"}));
    SvgNodeCreator creator(context, sources, centre, parent ? parent : page);
    creator.build();
    editor->commit(commander, 0);
    dataproc::NodeList out;
    for (const NodePtr& n : creator.createdNodes()) out.push_back(tree->getNodeImpl(n->nodeId()));
    return out;
  }
  NodePtr one(const std::string& svg, vexa::Point centre = {0, 0}) {
    auto frames = run({svg}, centre);
    return frames.size() == 1 ? frames[0] : nullptr;
  }
  dataproc::NodeList children(const NodePtr& n) { return tree->childrenOf(n->nodeId()).toVector(); }
  bool has(const NodePtr& n, uint32_t f) {
    uint32_t w;
    return n->getInto(f, w);
  }
  uint32_t word(const NodePtr& n, uint32_t f) {
    uint32_t w = 0xDEADBEEF;
    n->getInto(f, w);
    return w;
  }
  float real(const NodePtr& n, uint32_t f) {
    uint32_t w;
    if (!n->getInto(f, w)) return kNaN;
    float v;
    std::memcpy(&v, &w, 4);
    return v;
  }
  template <class T>
  std::shared_ptr<const T> value(const NodePtr& n, uint32_t f) {
    uint32_t w;
    return n->getInto(f, w) ? entity::resolve<T>(*pools, f, w) : nullptr;
  }
  std::vector<std::shared_ptr<Schema::Paint>> paints(const NodePtr& n, uint32_t f) {
    uint32_t w;
    if (!n->getInto(f, w)) return {};
    return entity::resolveList<Schema::Paint>(*pools, f, w);
  }
  vexa::Matrix transform(const NodePtr& n) {
    auto m = value<Schema::Matrix>(n, 12);
    return m ? dataproc::to_matrix(*m) : vexa::Matrix::I();
  }
  vexa::Point size(const NodePtr& n) {
    auto v = value<Schema::Vector>(n, 11);
    return v ? vexa::Point{v->x(), v->y()} : vexa::Point{kNaN, kNaN};
  }
  std::string name(const NodePtr& n) { return dataproc::nodeName(*n); }
};

TEST(SvgImport, FrameSizeScaleAndOffset) {
  struct Case {
    std::string root;
    vexa::Point frame;
    vexa::Point rectSize;  // of a 20 x 10 rectangle at (10, 10) with stroke width 1
    vexa::Point rectAt;    // its translation in the frame
    float strokeWeight;
  } cases[] = {
      {R"svg(width="200" height="100" viewBox="0 0 100 50")svg", {200, 100}, {40, 20}, {20, 20}, 2},
      {R"svg(width="100%" height="100%" viewBox="10 20 300 150")svg", {300, 150}, {20, 10}, {0, -10}, 1},
      {"", {100, 100}, {20, 10}, {10, 10}, 1},
      {R"svg(width="10cm" height="5")svg", {10, 5}, {20, 10}, {10, 10}, 1},
      {R"svg(width="50" height="20" viewBox="0 0 0 0")svg", {50, 20}, {20, 10}, {10, 10}, 1},
  };
  for (const Case& c : cases) {
    Import im;
    NodePtr frame =
        im.one("<svg " + c.root + R"svg(><rect x="10" y="10" width="20" height="10" stroke="red"/></svg>)svg",
               {500, 400});
    ASSERT_NE(frame, nullptr) << c.root;
    EXPECT_EQ(uint32_t(frame->nodeType()), 4u);
    EXPECT_EQ(im.name(frame), "Frame");
    EXPECT_FLOAT_EQ(im.size(frame).x, c.frame.x) << c.root;
    EXPECT_FLOAT_EQ(im.size(frame).y, c.frame.y) << c.root;
    EXPECT_FLOAT_EQ(im.transform(frame).getTranslateX(), 500 - c.frame.x / 2);
    EXPECT_FLOAT_EQ(im.transform(frame).getTranslateY(), 400 - c.frame.y / 2);
    EXPECT_TRUE(im.paints(frame, 21).empty());
    EXPECT_TRUE(im.has(frame, 21));
    auto kids = im.children(frame);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(uint32_t(kids[0]->nodeType()), 10u);
    EXPECT_FLOAT_EQ(im.size(kids[0]).x, c.rectSize.x) << c.root;
    EXPECT_FLOAT_EQ(im.size(kids[0]).y, c.rectSize.y) << c.root;
    EXPECT_FLOAT_EQ(im.transform(kids[0]).getTranslateX(), c.rectAt.x) << c.root;
    EXPECT_FLOAT_EQ(im.transform(kids[0]).getTranslateY(), c.rectAt.y) << c.root;
    EXPECT_FLOAT_EQ(im.real(kids[0], 15), c.strokeWeight) << c.root;
  }
}

TEST(SvgImport, RotatedChildrenKeepTheirRotationUnderScaleAndOffset) {
  Import im;
  NodePtr frame =
      im.one(R"svg(<svg width="200" height="200" viewBox="-10 -20 100 100">)svg"
             R"svg(<rect width="10" height="20" transform="translate(5 5) rotate(90)"/></svg>)svg");
  ASSERT_NE(frame, nullptr);
  auto rect = im.children(frame).at(0);
  vexa::Matrix m = im.transform(rect);
  EXPECT_NEAR(m.getScaleX(), 0, 1e-6);
  EXPECT_NEAR(m.getSkewX(), -1, 1e-6);
  // (5, 5) scaled by 2 to (10, 10), then moved by the scaled origin (20, 40).
  EXPECT_NEAR(m.getTranslateX(), 30, 1e-4);
  EXPECT_NEAR(m.getTranslateY(), 50, 1e-4);
  EXPECT_FLOAT_EQ(im.size(rect).x, 20);
  EXPECT_FLOAT_EQ(im.size(rect).y, 40);
}

TEST(SvgImport, GroupsMasksClipsAndPositionKeys) {
  Import im;
  NodePtr frame = im.one(R"svg(<svg width="100" height="100">
      <defs><mask id="m"><rect width="5" height="5" fill="white"/><text>no</text></mask>
            <mask id="empty"><text>x</text></mask>
            <clipPath id="c"><circle r="4"/></clipPath></defs>
      <rect width="10" height="10" mask="url(#m)" clip-path="url(#c)"/>
      <g opacity="1.5" transform="translate(3 4)" clip-path="url(#c)"><ellipse rx="1" ry="2"/></g>
      <rect width="1" height="1" mask="url(#empty)"/>
      <g opacity="-0.2"/>
      <use href="#c"/><svg><rect width="1" height="1"/></svg></svg>)svg");
  ASSERT_NE(frame, nullptr);
  auto top = im.children(frame);
  ASSERT_EQ(top.size(), 4u);
  // Group -> [Mask, Group -> [Clip, rectangle]]
  EXPECT_EQ(im.name(top[0]), "Group");
  auto outer = im.children(top[0]);
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(im.name(outer[0]), "Mask");
  EXPECT_EQ(im.word(outer[0], 13), 1u);
  EXPECT_EQ(im.word(outer[0], 14), 2u);
  EXPECT_EQ(im.children(outer[0]).size(), 1u);  // the text in the mask is left out
  EXPECT_EQ(im.name(outer[1]), "Group");
  auto inner = im.children(outer[1]);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(im.name(inner[0]), "Clip");
  EXPECT_EQ(im.word(inner[0], 14), 1u);
  EXPECT_EQ(uint32_t(im.children(inner[0]).at(0)->nodeType()), 9u);
  EXPECT_EQ(uint32_t(inner[1]->nodeType()), 10u);
  EXPECT_EQ(im.name(inner[1]), "Rectangle");
  // A clipped group: Group -> [Clip, Group with its own fields].
  auto clipped = im.children(top[1]);
  ASSERT_EQ(clipped.size(), 2u);
  EXPECT_EQ(im.name(clipped[0]), "Clip");
  EXPECT_FLOAT_EQ(im.real(clipped[1], 8), 1);
  EXPECT_FLOAT_EQ(im.transform(clipped[1]).getTranslateX(), 3);
  EXPECT_EQ(im.word(clipped[1], 41), 1u);
  // An empty mask makes no container; the element is still built.
  EXPECT_EQ(uint32_t(top[2]->nodeType()), 10u);
  EXPECT_FLOAT_EQ(im.real(top[3], 8), 0);
  EXPECT_TRUE(im.children(top[3]).empty());
  // Keys rise in creation order.
  for (size_t i = 1; i < top.size(); ++i)
    EXPECT_LT(dataproc::positionKeyOf(*top[i - 1]), dataproc::positionKeyOf(*top[i]));
}

TEST(SvgImport, ShapeFieldsAndPaints) {
  Import im;
  NodePtr frame = im.one(R"svg(<svg width="100" height="100">
      <linearGradient id="g"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
      <rect x="10" y="20" width="40" height="20" rx="4" fill="rgba(255,0,0,0.5)" stroke="url(#g)"
            stroke-width="-2" stroke-miterlimit="0.5" stroke-dasharray="3" mix-blend-mode="screen"/>
      <rect width="1" height="1" rx="0" ry="3" fill="none"/>
      <rect width="1" height="1" ry="3" stroke="black" stroke-miterlimit="20"/>
      <ellipse cx="50" cy="40" rx="30" ry="20" fill="url(#g)" opacity="NaN"/>
      <path d="M10 5 L30 5 L30 25" fill="none" stroke="#000" stroke-linejoin="round"/></svg>)svg");
  ASSERT_NE(frame, nullptr);
  auto kids = im.children(frame);
  ASSERT_EQ(kids.size(), 5u);
  NodePtr rect = kids[0];
  EXPECT_FLOAT_EQ(im.real(rect, 26), 4);
  for (uint32_t f : {32u, 33u, 34u, 35u}) EXPECT_FLOAT_EQ(im.real(rect, f), 4);
  EXPECT_EQ(im.word(rect, 9), 7u);
  EXPECT_FLOAT_EQ(im.real(rect, 15), 0);
  EXPECT_FLOAT_EQ(im.real(rect, 27), 1);
  EXPECT_EQ(im.word(rect, 28), 4u);
  EXPECT_EQ(im.word(rect, 29), 4u);
  EXPECT_EQ(im.word(rect, 16), 0u);
  auto fills = im.paints(rect, 21);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_FLOAT_EQ(fills[0]->color()->a(), 0.5f);
  EXPECT_FLOAT_EQ(*fills[0]->opacity(), 0.5f);
  auto strokes = im.paints(rect, 22);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(uint32_t(*strokes[0]->type()), 1u);
  ASSERT_NE(strokes[0]->stops(), nullptr);
  EXPECT_EQ(strokes[0]->stops()->size(), 2u);
  EXPECT_TRUE(im.has(rect, 89));
  EXPECT_TRUE(im.has(rect, 426));

  EXPECT_FALSE(im.has(kids[1], 26));  // rx 0 wins over ry
  EXPECT_TRUE(im.has(kids[1], 21));
  EXPECT_TRUE(im.paints(kids[1], 21).empty());
  EXPECT_FALSE(im.has(kids[1], 89));
  EXPECT_FLOAT_EQ(im.real(kids[2], 26), 3);
  EXPECT_FLOAT_EQ(im.real(kids[2], 27), 16);

  NodePtr ellipse = kids[3];
  EXPECT_EQ(uint32_t(ellipse->nodeType()), 9u);
  EXPECT_FLOAT_EQ(im.size(ellipse).x, 60);
  EXPECT_FLOAT_EQ(im.size(ellipse).y, 40);
  EXPECT_FLOAT_EQ(im.transform(ellipse).getTranslateX(), 20);
  EXPECT_FLOAT_EQ(im.transform(ellipse).getTranslateY(), 20);
  // The gradient spans the ellipse's box: its end lies at the box's right edge.
  auto gradient = im.paints(ellipse, 21).at(0);
  vexa::Matrix placement = dataproc::to_matrix(*gradient->transform());
  vexa::Point ends[2] = {{0, 0}, {1, 0}};
  placement.mapPoints(ends, 2);
  EXPECT_NEAR(ends[0].x, 0, 1e-5);
  EXPECT_NEAR(ends[1].x, 1, 1e-5);

  NodePtr vector = kids[4];
  EXPECT_EQ(uint32_t(vector->nodeType()), 6u);
  EXPECT_FLOAT_EQ(im.transform(vector).getTranslateX(), 10);
  EXPECT_FLOAT_EQ(im.transform(vector).getTranslateY(), 5);
  EXPECT_EQ(im.word(vector, 18), 2u);  // round joins in the document's numbering
  auto data = im.value<Schema::VectorData>(vector, 31);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->networkBlob(), nullptr);
  const std::vector<uint8_t>& blob = *data->networkBlob();
  ASSERT_GE(blob.size(), 12u + 3 * 12);
  uint32_t counts[3];
  std::memcpy(counts, blob.data(), 12);
  EXPECT_EQ(counts[0], 3u);
  EXPECT_EQ(counts[1], 2u);
  EXPECT_EQ(counts[2], 0u);  // an open contour has no region
  float first[2];
  std::memcpy(first, blob.data() + 16, 8);
  EXPECT_FLOAT_EQ(first[0], 0);  // the network starts at the node's origin
  EXPECT_FLOAT_EQ(first[1], 0);
  EXPECT_FLOAT_EQ(data->networkSize()->x(), 20);
}

TEST(SvgImport, Texts) {
  struct FakeLayout : SvgTextLayout {
    std::shared_ptr<Schema::DerivedTextData> layout(const NodePtr&) override {
      return std::make_shared<Schema::DerivedTextData>();
    }
    std::shared_ptr<Schema::Vector> resultingSize(uint32_t, const std::shared_ptr<Schema::DerivedTextData>&,
                                                  const NodePtr&) override {
      return dataproc::to_schema_vector({100, 20});
    }
  };
  Import im;
  im.context.textLayout = std::make_shared<FakeLayout>();
  NodePtr frame = im.one(R"svg(<svg width="300" height="100">
      <text x="50" y="40" font-size="0.5" text-anchor="middle">a<tspan y="40"></tspan></text>
      <text x="50" y="40" font-family="sans-serif" font-weight="bold" stroke="red">b</text>
      <text x="50" y="40" text-anchor="end" fill="url(#none)">c<tspan y="55">d</tspan></text>
      <text> </text></svg>)svg");
  ASSERT_NE(frame, nullptr);
  auto kids = im.children(frame);
  ASSERT_EQ(kids.size(), 3u);  // the blank text makes no node
  NodePtr centred = kids[0];
  EXPECT_EQ(uint32_t(centred->nodeType()), 13u);
  EXPECT_FLOAT_EQ(im.real(centred, 45), 1);
  EXPECT_EQ(im.word(centred, 53), 1u);
  EXPECT_TRUE(im.has(centred, 165));
  EXPECT_FLOAT_EQ(im.transform(centred).getTranslateX(), 0);  // 50 - 100 / 2
  EXPECT_FALSE(im.has(centred, 15));
  EXPECT_FALSE(im.has(centred, 17));
  auto font = im.value<Schema::FontName>(kids[1], 44);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->family(), "Sarasa Gothic SC");
  EXPECT_EQ(font->style(), "Bold");
  EXPECT_EQ(font->postscriptName(), "Sarasa-Gothic-SC-Bold");
  EXPECT_TRUE(im.has(kids[1], 15));
  EXPECT_EQ(im.paints(kids[1], 22).size(), 1u);
  NodePtr ended = kids[2];
  auto data = im.value<Schema::TextData>(ended, 42);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->characters(), nullptr);
  EXPECT_EQ(*data->characters(), "c\nd");
  ASSERT_NE(data->lines(), nullptr);
  EXPECT_EQ(data->lines()->size(), 2u);
  auto height = im.value<Schema::Number>(ended, 47);
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(height->units(), 2u);
  EXPECT_FLOAT_EQ(height->value(), 125);
  EXPECT_FLOAT_EQ(im.transform(ended).getTranslateX(), -50);
}

TEST(SvgImport, SourcesParentsAndFailures) {
  Import im;
  // Two sources: two frames on the same centre, in order; a broken one in between is skipped.
  auto frames = im.run({R"svg(<svg width="10" height="10"/>)svg", "<svg><rect></svg>",
                        R"svg(<svg width="30" height="20"/>)svg"},
                       {100, 100});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_FLOAT_EQ(im.size(frames[0]).x, 10);
  EXPECT_FLOAT_EQ(im.size(frames[1]).x, 30);
  EXPECT_FLOAT_EQ(im.transform(frames[1]).getTranslateX(), 85);
  EXPECT_LT(dataproc::positionKeyOf(*frames[0]), dataproc::positionKeyOf(*frames[1]));

  // Hostile values reach the nodes only as finite numbers.
  auto hostile = im.run(
      {R"svg(<svg width="1e38" height="1e-30" viewBox="0 0 1e-38 1e38"><g transform="scale(3e38) )svg"
       R"svg(rotate(1e30)"><rect width="3e38" height="1" stroke="red" stroke-width="3e38"/></g></svg>)svg"});
  ASSERT_EQ(hostile.size(), 1u);
  std::vector<NodePtr> work{hostile[0]};
  while (!work.empty()) {
    NodePtr n = work.back();
    work.pop_back();
    vexa::Matrix m = im.transform(n);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::isfinite(m.get(i))) << im.name(n);
    for (const NodePtr& c : im.children(n)) work.push_back(c);
  }

  // Without a parent the frames go to the internal-only page; without one nothing is made.
  auto source = std::make_shared<SvgSource>(SvgSource{"<svg/>", "F"});
  SvgNodeCreator none(im.context, {source}, {0, 0}, nullptr);
  none.build();
  EXPECT_TRUE(none.createdNodes().empty());
  NodePtr internal = im.add(3, 2, 1, "P", "Internal");
  internal->ownProperty()->set(57, 1);
  SvgNodeCreator hidden(im.context, {source}, {0, 0}, nullptr);
  hidden.build();
  ASSERT_EQ(hidden.createdNodes().size(), 1u);

  // A missing context member: nothing.
  SvgImportContext partial = im.context;
  partial.commander = nullptr;
  SvgNodeCreator broken(partial, {source}, {0, 0}, im.page);
  broken.build();
  EXPECT_TRUE(broken.createdNodes().empty());
}

// ---- geometry against an independent renderer ----

// Draws the regions of a vector network blob into a cairo context.
void drawNetwork(cairo_t* cr, const Schema::VectorData& data) {
  const std::vector<uint8_t>& blob = *data.networkBlob();
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, blob.data() + at, 4);
    return v;
  };
  auto f32 = [&](size_t at) {
    float v;
    std::memcpy(&v, blob.data() + at, 4);
    return v;
  };
  const uint32_t vertices = u32(0), segments = u32(4), regions = u32(8);
  const size_t vAt = 12, sAt = 12 + 12 * size_t(vertices);
  size_t at = sAt + 28 * size_t(segments);
  for (uint32_t r = 0; r < regions; ++r) {
    const uint32_t style = u32(at), loops = u32(at + 4);
    at += 8;
    cairo_set_fill_rule(cr, (style & 1) ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    for (uint32_t l = 0; l < loops; ++l) {
      const uint32_t n = u32(at);
      at += 4;
      for (uint32_t k = 0; k < n; ++k, at += 4) {
        const size_t s = sAt + 28 * size_t(u32(at));
        const size_t a = vAt + 12 * size_t(u32(s + 4)), b = vAt + 12 * size_t(u32(s + 16));
        const double ax = f32(a + 4), ay = f32(a + 8), bx = f32(b + 4), by = f32(b + 8);
        if (k == 0) cairo_move_to(cr, ax, ay);
        cairo_curve_to(cr, ax + f32(s + 8), ay + f32(s + 12), bx + f32(s + 20), by + f32(s + 24), bx, by);
      }
      cairo_close_path(cr);
    }
  }
}

TEST(SvgImport, PathGeometryMatchesAnIndependentRenderer) {
  if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "rsvg-convert is not installed";
  const std::string svg =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="120" viewBox="0 0 80 60">)svg"
      R"svg(<path d="M10 30 A20 15 30 0 1 50 30 L50 45 Q30 58 10 45 Z"/>)svg"
      R"svg(<path fill-rule="evenodd" d="M55 5 h20 v20 h-20 z M60 10 h10 v10 h-10 z"/>)svg"
      R"svg(<polygon points="60,40 78,55 55,58"/></svg>)svg";
  const std::string dir = ::testing::TempDir();
  const std::string in = dir + "/svg_oracle.svg", out = dir + "/svg_oracle.png";
  std::ofstream(in) << svg;
  ASSERT_EQ(std::system(("rsvg-convert -o '" + out + "' '" + in + "'").c_str()), 0);
  cairo_surface_t* expected = cairo_image_surface_create_from_png(out.c_str());
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS);
  const int w = cairo_image_surface_get_width(expected), h = cairo_image_surface_get_height(expected);
  ASSERT_EQ(w, 160);

  Import im;
  NodePtr frame = im.one(svg, {80, 60});  // the frame at (0, 0)
  ASSERT_NE(frame, nullptr);
  cairo_surface_t* actual = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(actual);
  auto kids = im.children(frame);
  ASSERT_EQ(kids.size(), 3u);
  for (const NodePtr& node : kids) {
    ASSERT_EQ(uint32_t(node->nodeType()), 6u);
    vexa::Matrix m = im.transform(node);
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.getScaleX(), m.getSkewY(), m.getSkewX(), m.getScaleY(), m.getTranslateX(),
                      m.getTranslateY());
    // The network keeps its unscaled size; the node's size carries the scale of 2.
    auto data = im.value<Schema::VectorData>(node, 31);
    ASSERT_NE(data, nullptr);
    vexa::Point size = im.size(node);
    cairo_save(cr);
    cairo_transform(cr, &cm);
    cairo_scale(cr, size.x / data->networkSize()->x(), size.y / data->networkSize()->y());
    drawNetwork(cr, *data);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_surface_flush(actual);
  cairo_surface_flush(expected);
  if (std::getenv("SVG_ORACLE_DUMP")) cairo_surface_write_to_png(actual, (dir + "/svg_actual.png").c_str());
  int differing = 0, covered = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = cairo_image_surface_get_data(actual) + y * cairo_image_surface_get_stride(actual);
    const uint8_t* e = cairo_image_surface_get_data(expected) + y * cairo_image_surface_get_stride(expected);
    for (int x = 0; x < w; ++x) {
      const int aa = a[4 * x + 3], ea = e[4 * x + 3];
      if (ea > 128) ++covered;
      if (std::abs(aa - ea) > 128) ++differing;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(actual);
  cairo_surface_destroy(expected);
  EXPECT_GT(covered, 3000);
  EXPECT_LT(differing, covered / 100) << "covered " << covered;
}

}  // namespace
}  // namespace behavior
