#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/font.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/layers/vectors/color_source.h"
#include "vexa/src/layers/vectors/shape_elements.h"
#include "vexa/src/layers/vectors/shape_style.h"
#include "vexa/src/layers/vectors/text_modifiers.h"
#include "vexa/src/layers/vectors/text_selector.h"
#include "vexa/src/layers/vectors/vector_element.h"
#include "vexa/tests/letters_typeface.h"

namespace vexa {
namespace {

// Glyph 'a' of the letters typeface at size 10 advances by 1; 'j' by 10.
Font LettersFont(float size = 10) {
  return Font(LettersTypeface::Make(), size);
}

std::shared_ptr<TextBlob> Blob(const std::string& text, float x = 0, float y = 0, float size = 10) {
  Font font = LettersFont(size);
  std::vector<uint16_t> glyphs;
  std::vector<Point> positions;
  float pen = x;
  for (char c : text) {
    const uint16_t glyph = font.getGlyphID(c);
    glyphs.push_back(glyph);
    positions.push_back({pen, y});
    pen += font.getAdvance(glyph);
  }
  return TextBlob::MakeFrom(glyphs.data(), positions.data(), glyphs.size(), font);
}

// A selector with one value for every glyph.
class ConstantSelector : public TextSelector {
 public:
  ConstantSelector(float value, SelectorMode mode) : value_(value) { setMode(mode); }
  float value(size_t, size_t) override { return value_; }

 private:
  float value_;
};

std::shared_ptr<RangeSelector> Range(float start, float end, SelectorShape shape = SelectorShape::Square,
                                     SelectorUnit unit = SelectorUnit::Percentage, float offset = 0) {
  auto selector = RangeSelector::Make();
  selector->setStart(start);
  selector->setEnd(end);
  selector->setShape(shape);
  selector->setUnit(unit);
  selector->setOffset(offset);
  return selector;
}

TEST(VectorTextTest, RangeSelectorValues) {
  struct Case {
    std::string name;
    std::shared_ptr<RangeSelector> selector;
    std::vector<float> values;
  };
  const float round = std::sqrt(0.25f - 1.0f / 9) / 0.5f;
  const std::vector<Case> cases = {
      {"defaults", RangeSelector::Make(), {1, 1, 1, 1}},
      {"first half", Range(0, 0.5f), {1, 1, 0, 0}},
      {"partial glyph", Range(0, 0.375f), {1, 0.5f, 0, 0}},
      {"index unit", Range(1, 3, SelectorShape::Square, SelectorUnit::Index), {0, 1, 1, 0}},
      {"index unit moved", Range(1, 3, SelectorShape::Square, SelectorUnit::Index, 0.25f), {0, 0, 1, 1}},
      {"swapped ends", Range(0.5f, 0), {1, 1, 0, 0}},
      {"ramp up", Range(0, 1, SelectorShape::RampUp), {0.125f, 0.375f, 0.625f, 0.875f}},
      {"ramp down", Range(0, 1, SelectorShape::RampDown), {0.875f, 0.625f, 0.375f, 0.125f}},
      {"round", Range(0, 1, SelectorShape::Round), {round, 1, round}},
      {"triangle", Range(0, 1, SelectorShape::Triangle), {0.25f, 0.75f, 0.75f, 0.25f}},
      {"smooth", Range(0, 1, SelectorShape::Smooth), {0.20365f, 1, 0.20365f}},
      {"unknown shape", Range(0, 0.5f, static_cast<SelectorShape>(9)), {1, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_NEAR(c.selector->value(i, c.values.size()), c.values[i], 1e-4f) << c.name << " glyph " << i;
    }
    EXPECT_EQ(c.selector->value(0, 0), 0) << c.name;
  }
  auto weighted = RangeSelector::Make();
  weighted->setWeight(0.5f);
  EXPECT_FLOAT_EQ(weighted->value(2, 3), 0.5f);
}

TEST(VectorTextTest, RandomOrderIsStablePerSeedAndCount) {
  // A ramp over the whole text reveals the position each glyph index was shuffled to.
  auto selector = Range(0, 1, SelectorShape::RampUp);
  selector->setRandomOrder(true);
  auto positions = [&](size_t count) {
    std::vector<int> result;
    for (size_t i = 0; i < count; ++i) {
      result.push_back(
          static_cast<int>(std::lround(selector->value(i, count) * static_cast<float>(count) - 0.5f)));
    }
    return result;
  };
  const auto first = positions(6);
  EXPECT_EQ(first[0], 5) << "seed 0 with six glyphs starts with glyph 5";
  std::vector<int> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(positions(6), first);
  EXPECT_EQ(positions(7).size(), 7u);
  EXPECT_EQ(positions(6), first);
  selector->setRandomSeed(0x10007);
  EXPECT_EQ(selector->randomSeed(), 7u) << "seeds keep their low 16 bits";
  const auto seeded = positions(6);
  EXPECT_NE(seeded, first);
  selector->setRandomSeed(7);
  EXPECT_EQ(positions(6), seeded);
  selector->setRandomOrder(false);
  EXPECT_EQ(positions(6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(VectorTextTest, TextModifierCombinesSelectors) {
  struct Case {
    std::string name;
    std::vector<std::pair<float, SelectorMode>> selectors;
    float factor;
  };
  const std::vector<Case> cases = {
      {"none", {}, 1},
      {"intersect", {{0.5f, SelectorMode::Add}, {0.5f, SelectorMode::Intersect}}, 0.25f},
      {"first subtract", {{0.25f, SelectorMode::Subtract}}, 0.75f},
      {"first subtract negative", {{-0.25f, SelectorMode::Subtract}}, -0.75f},
      {"add clamps", {{0.8f, SelectorMode::Add}, {0.8f, SelectorMode::Add}}, 1},
      {"subtract", {{1, SelectorMode::Add}, {0.25f, SelectorMode::Subtract}}, 0.75f},
      {"min", {{0.6f, SelectorMode::Add}, {0.2f, SelectorMode::Min}}, 0.2f},
      {"max", {{0.6f, SelectorMode::Add}, {0.2f, SelectorMode::Max}}, 0.6f},
      {"difference", {{0.2f, SelectorMode::Add}, {0.7f, SelectorMode::Difference}}, 0.5f},
  };
  for (const auto& c : cases) {
    auto modifier = TextModifier::Make();
    std::vector<std::shared_ptr<TextSelector>> selectors;
    for (const auto& [value, mode] : c.selectors)
      selectors.push_back(std::make_shared<ConstantSelector>(value, mode));
    modifier->setSelectors(selectors);
    EXPECT_NEAR(modifier->factor(0, 3), c.factor, 1e-6f) << c.name;
  }
}

TEST(VectorTextTest, TextModifierChangesGlyphs) {
  auto run = [](const std::shared_ptr<TextModifier>& modifier, VectorContext* context) {
    context->addTextBlob(Blob("aa"), {0, 0}, {});
    context->addTextBlob(Blob("a"), {0, 0}, {});
    modifier->apply(context);
    return context->getGlyphGeometries();
  };
  auto modifier = TextModifier::Make();
  modifier->setPosition({0, 10});
  modifier->setFillColor(Color{1, 0, 0, 1});
  modifier->setStrokeWidth(4.0f);
  VectorContext context;
  auto geometries = run(modifier, &context);
  ASSERT_EQ(geometries.size(), 2u);
  const auto& glyph = geometries[0]->glyphs[1];
  EXPECT_EQ(glyph.matrix.mapXY(0, 0), Point::Make(1, 10));
  EXPECT_EQ(glyph.fillColor, (Color{1, 0, 0, 1}));
  EXPECT_EQ(glyph.strokeWidth, 4);
  EXPECT_EQ(glyph.strokeWidthFactor, 1);
  // A second modifier at half strength blends over what the first left.
  auto half = TextModifier::Make();
  half->setSelectors({std::make_shared<ConstantSelector>(0.5f, SelectorMode::Add)});
  half->setStrokeWidth(8.0f);
  half->apply(&context);
  EXPECT_FLOAT_EQ(geometries[0]->glyphs[0].strokeWidth, 6);
  // Half strength over an opaque black fill, and a glyph of factor 0 left exactly as it was.
  VectorContext blended;
  auto black = TextModifier::Make();
  black->setFillColor(Color{0, 0, 0, 1});
  auto red = TextModifier::Make();
  red->setFillColor(Color{1, 0, 0, 1});
  red->setRotation(30);
  red->setSelectors({Range(0, 2, SelectorShape::Square, SelectorUnit::Index)});
  blended.addTextBlob(Blob("aaa"), {0, 0}, {});
  black->apply(&blended);
  red->setSelectors({std::make_shared<ConstantSelector>(0.5f, SelectorMode::Add)});
  red->apply(&blended);
  const auto& mixed = blended.geometries[0]->glyphs[0].fillColor;
  EXPECT_FLOAT_EQ(mixed.red, 0.5f);
  EXPECT_FLOAT_EQ(mixed.alpha, 1);
  // Glyph indices run across geometries: the selector reaches the first glyph of the second text.
  VectorContext across;
  auto last = TextModifier::Make();
  last->setAlpha(0);
  last->setSelectors({Range(2, 3, SelectorShape::Square, SelectorUnit::Index)});
  auto glyphs = run(last, &across);
  EXPECT_EQ(glyphs[0]->glyphs[1].alpha, 1);
  EXPECT_EQ(glyphs[1]->glyphs[0].alpha, 0);
  EXPECT_TRUE(glyphs[0]->glyphs[0].matrix == Matrix::I());
  // Factor -1 turns the other way but fades by its magnitude.
  VectorContext negative;
  auto turn = TextModifier::Make();
  turn->setRotation(30);
  turn->setAlpha(0.5f);
  turn->setSelectors({std::make_shared<ConstantSelector>(-1, SelectorMode::Add)});
  negative.addTextBlob(Blob("a"), {0, 0}, {});
  turn->apply(&negative);
  const auto& turned = negative.geometries[0]->glyphs[0];
  EXPECT_NEAR(turned.matrix.getSkewY(), std::sin(-30 * 3.14159265f / 180), 1e-5f);
  EXPECT_FLOAT_EQ(turned.alpha, 0.5f);
}

TEST(VectorTextTest, TextOnAPath) {
  Path line;
  line.moveTo(0, 0);
  line.lineTo(300, 0);
  auto anchorAt = [](const Geometry& geometry, size_t i) {
    const auto& glyph = geometry.glyphs[i];
    Point p = glyph.matrix.mapXY(glyph.anchor.x, glyph.anchor.y);
    return geometry.matrix.mapXY(p.x, p.y);
  };
  // A glyph anchored at (50, 10) stays there along a straight path, moved by the first margin.
  {
    VectorContext context;
    context.addTextBlob(Blob("a", 49.5f, 0), {0, 0}, {{0, 10}});
    auto textPath = TextPath::Make();
    textPath->setPath(line);
    textPath->setFirstMargin(5);
    textPath->apply(&context);
    const Point p = anchorAt(*context.geometries[0], 0);
    EXPECT_NEAR(p.x, 55, 1e-4f);
    EXPECT_NEAR(p.y, 10, 1e-4f);
  }
  // Reversed on an open path: the glyph lands near the end, turned half round.
  {
    VectorContext context;
    context.addTextBlob(Blob("a", 9.5f, 0), {0, 0}, {});
    auto textPath = TextPath::Make();
    textPath->setPath(line);
    textPath->setReversed(true);
    textPath->apply(&context);
    const auto& geometry = *context.geometries[0];
    EXPECT_NEAR(anchorAt(geometry, 0).x, 290, 1e-3f);
    EXPECT_NEAR(geometry.glyphs[0].matrix.getScaleX(), -1, 1e-5f);
  }
  // Forced alignment spreads three glyphs of advance 10 over 100 units; a geometry matrix is
  // undone so the anchors land in context space.
  {
    Path short100;
    short100.moveTo(0, 0);
    short100.lineTo(100, 0);
    VectorContext context;
    context.addTextBlob(Blob("jjj"), {7, 7}, {});
    auto textPath = TextPath::Make();
    textPath->setPath(short100);
    textPath->setForceAlignment(true);
    textPath->apply(&context);
    const auto& geometry = *context.geometries[0];
    const float centres[] = {5, 50, 95};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(anchorAt(geometry, i).x, centres[i], 1e-3f) << i;
      EXPECT_NEAR(anchorAt(geometry, i).y, 0, 1e-3f) << i;
    }
  }
  // Beyond the end of an open path glyphs follow the end tangent; on a closed one they wrap.
  {
    Path square;
    square.addRect(Rect::MakeLTRB(0, 0, 100, 100));
    VectorContext context;
    context.addTextBlob(Blob("a", 419.5f, 0), {0, 0}, {});
    context.addTextBlob(Blob("a", 419.5f, 0), {0, 0}, {});
    auto textPath = TextPath::Make();
    textPath->setPath(square);
    textPath->setPerpendicular(false);
    textPath->apply(&context);
    EXPECT_NEAR(anchorAt(*context.geometries[0], 0).x, 20, 1e-3f);
    EXPECT_NEAR(anchorAt(*context.geometries[0], 0).y, 0, 1e-3f);
    textPath->setPath(line);
    VectorContext open;
    open.addTextBlob(Blob("a", 419.5f, 0), {0, 0}, {});
    textPath->apply(&open);
    EXPECT_NEAR(anchorAt(*open.geometries[0], 0).x, 420, 1e-3f);
  }
  // An empty path leaves the text alone.
  VectorContext context;
  context.addTextBlob(Blob("a"), {0, 0}, {});
  TextPath::Make()->apply(&context);
  EXPECT_NE(context.geometries[0]->textBlob, nullptr);
}

TEST(VectorTextTest, TextElementAnchorsAndGlyphBlobs) {
  Font font = LettersFont();
  TextBlobBuilder builder;
  // A run's buffers are valid only until the next allocation: fill each one first.
  auto first = builder.allocRunPos(font, 3);
  for (int i = 0; i < 3; ++i) first.glyphs[i] = 1;
  for (int i = 0; i < 6; ++i) first.positions[i] = 0;
  auto second = builder.allocRunPos(LettersFont(20), 4);
  for (int i = 0; i < 4; ++i) second.glyphs[i] = 1;
  for (int i = 0; i < 8; ++i) second.positions[i] = 0;
  std::shared_ptr<TextBlob> blob = builder.build();
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(Text::Make(blob, std::vector<Point>(7))->anchors().size(), 7u);
  testing::internal::CaptureStderr();
  auto text = Text::Make(blob, std::vector<Point>(5, {1, 1}));
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("Text::Make: anchors size (5) does not match glyph count (7)"), std::string::npos);
  ASSERT_EQ(text->anchors().size(), 7u);
  EXPECT_EQ(text->anchors()[6], Point::Zero());
  EXPECT_TRUE(Text::Make(blob)->anchors().empty());
  EXPECT_EQ(Text::Make(nullptr), nullptr);

  // Exploding uses the anchors where given and half the advance elsewhere.
  VectorContext context;
  text->setPosition({3, 0});
  text->apply(&context);
  auto geometries = context.getGlyphGeometries();
  ASSERT_EQ(geometries[0]->glyphs.size(), 7u);
  EXPECT_EQ(geometries[0]->glyphs[0].anchor, Point::Make(1.5f, 1));
  EXPECT_EQ(geometries[0]->glyphs[6].anchor, Point::Make(1, 0));
  EXPECT_EQ(geometries[0]->matrix, Matrix::MakeTrans(3, 0));

  // The blob of glyph records picks the most compact positioning.
  struct Case {
    std::string name;
    std::vector<Matrix> matrices;
    GlyphPositioning positioning;
    Matrix blobMatrix;
  };
  Matrix rotated;
  rotated.setRotate(30);
  Matrix rotatedMoved = rotated;
  rotatedMoved.preTranslate(5, 0);
  Matrix other;
  other.setRotate(60);
  const std::vector<Case> cases = {
      {"one line",
       {Matrix::MakeTrans(0, 2), Matrix::MakeTrans(4, 2)},
       GlyphPositioning::Horizontal,
       Matrix::I()},
      {"two lines", {Matrix::MakeTrans(0, 2), Matrix::MakeTrans(4, 3)}, GlyphPositioning::Point, Matrix::I()},
      {"rotated line", {rotated, rotatedMoved}, GlyphPositioning::Horizontal, rotated},
      {"two rotations", {rotated, other}, GlyphPositioning::RSXform, Matrix::I()},
      {"uneven scales",
       {Matrix::MakeScale(1, 2), Matrix::MakeScale(2, 1)},
       GlyphPositioning::Matrix,
       Matrix::I()},
      {"degenerate",
       {Matrix::MakeScale(0, 0), Matrix::MakeScale(0, 0)},
       GlyphPositioning::Matrix,
       Matrix::I()},
  };
  for (const auto& c : cases) {
    std::vector<StyledGlyph> glyphs(c.matrices.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
      glyphs[i].glyphID = 1;
      glyphs[i].font = font;
      glyphs[i].matrix = c.matrices[i];
    }
    Matrix matrix = Matrix::MakeScale(9);
    auto made = Geometry::MakeTextBlob(glyphs.data(), glyphs.size(), &matrix);
    ASSERT_NE(made, nullptr) << c.name;
    GlyphRunIterator it(made.get());
    EXPECT_EQ(it.run().positioning, c.positioning) << c.name;
    EXPECT_EQ(matrix, c.blobMatrix) << c.name;
    // Every glyph lands where its matrix put it.
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const Point expected = c.matrices[i].mapXY(1, 1);
      Matrix placed = it.run().getMatrix(i);
      placed.postConcat(matrix);
      const Point got = placed.mapXY(1, 1);
      EXPECT_NEAR(got.x, expected.x, 1e-4f) << c.name << " " << i;
      EXPECT_NEAR(got.y, expected.y, 1e-4f) << c.name << " " << i;
    }
  }
  EXPECT_EQ(Geometry::MakeTextBlob(nullptr, 0, nullptr), nullptr);
}

TEST(VectorTextTest, StyledRunsPaintOverrides) {
  struct Case {
    float strokeAlpha;
    size_t paints;
  };
  for (const auto& c : std::vector<Case>{{0, 1}, {0.25f, 2}, {1, 1}}) {
    VectorContext context;
    context.addTextBlob(Blob("ab"), {0, 0}, {});
    auto geometries = context.getGlyphGeometries();
    for (auto& glyph : geometries[0]->glyphs) glyph.strokeColor = {0, 1, 0, c.strokeAlpha};
    auto stroke = StrokeStyle::Make(SolidColorSource::Make({0, 0, 0, 1}));
    stroke->apply(&context);
    const auto& runs = context.geometries[0]->getGlyphRuns();
    ASSERT_EQ(runs.size(), 1u);
    auto draw = context.painters[0]->prepareGlyphRun(runs[0], 0);
    ASSERT_EQ(draw.paints.size(), c.paints) << c.strokeAlpha;
    EXPECT_EQ(draw.paints.back().style, 1);
    if (c.strokeAlpha > 0) EXPECT_EQ(draw.paints.back().blendMode, BlendMode::SrcOver);
  }
  // Glyphs with different overrides split into runs.
  VectorContext context;
  context.addTextBlob(Blob("abc"), {0, 0}, {});
  auto geometries = context.getGlyphGeometries();
  geometries[0]->glyphs[2].alpha = 0.5f;
  EXPECT_EQ(geometries[0]->getGlyphRuns().size(), 2u);
}

}  // namespace
}  // namespace vexa
