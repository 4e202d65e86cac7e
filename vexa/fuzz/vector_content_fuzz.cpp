// Vector content is driven by files (LYRX documents create and animate its elements): any list of
// elements with any values, NaN, infinities and huge numbers included, must record, summarise and
// bound without crashing, hanging or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "deps/pathgeom/fuzz/fuzz_path_reader.h"
#include "vexa/src/core/path.h"
#include "vexa/src/layers/vector_layer.h"
#include "vexa/src/layers/vectors/color_source.h"
#include "vexa/src/layers/vectors/path_modifiers.h"
#include "vexa/src/layers/vectors/repeater.h"
#include "vexa/src/layers/vectors/shape_elements.h"
#include "vexa/src/layers/vectors/shape_style.h"
#include "vexa/src/layers/vectors/text_modifiers.h"
#include "vexa/src/layers/vectors/text_selector.h"
#include "vexa/src/layers/vectors/vector_group.h"

namespace {

using vexa::VectorElement;

// Numbers come as small values or, behind a flag byte, as raw floats (NaN, infinities, huge).
class Reader : public pathgeom::fuzz::ByteReader {
 public:
  using ByteReader::ByteReader;
  bool done() const { return empty(); }
  float number() { return coord(); }
  // A small count, so that the content stays small enough to record quickly.
  float count() { return static_cast<float>(byte() % 16) + static_cast<float>(byte()) / 256.0f; }
  vexa::Point point() { return {number(), number()}; }
};

std::shared_ptr<vexa::ColorSource> MakeSource(Reader* in) {
  if (in->byte() % 2 == 0) return vexa::SolidColorSource::Make({in->number(), 0.5f, 0.5f, in->number()});
  auto gradient = vexa::LinearGradient::Make(in->point(), in->point(), {{1, 0, 0, 1}, {0, 0, 1, 1}},
                                             {in->number(), in->number()});
  gradient->setFitsToGeometry(in->byte() % 2 == 0);
  return gradient;
}

std::shared_ptr<VectorElement> MakeElement(Reader* in, int depth) {
  switch (in->byte() % 13) {
    case 0: {
      auto rectangle = vexa::Rectangle::Make();
      rectangle->setPosition(in->point());
      rectangle->setSize({in->number(), in->number()});
      rectangle->setRoundness(in->number());
      rectangle->setReversed(in->byte() % 2 == 0);
      return rectangle;
    }
    case 1: {
      auto ellipse = vexa::Ellipse::Make();
      ellipse->setSize({in->number(), in->number()});
      return ellipse;
    }
    case 2: {
      auto star = vexa::Polystar::Make();
      star->setPolystarType(in->byte() % 2);
      star->setPointCount(in->byte() % 4 == 0 ? in->number() : in->count());
      star->setOuterRadius(in->number());
      star->setInnerRadius(in->number());
      star->setOuterRoundness(in->number());
      star->setInnerRoundness(in->number());
      star->setReversed(in->byte() % 2 == 0);
      return star;
    }
    case 3: {
      auto path = vexa::ShapePath::Make();
      vexa::Path shape;
      shape.moveTo(in->point());
      shape.cubicTo(in->point(), in->point(), in->point());
      shape.lineTo(in->point());
      if (in->byte() % 2 == 0) shape.close();
      path->setPath(shape);
      path->setReversed(in->byte() % 2 == 0);
      return path;
    }
    case 4: {
      auto fill = vexa::FillStyle::Make(MakeSource(in));
      fill->setAlpha(in->number());
      fill->setFillRule(in->byte() % 3);
      return fill;
    }
    case 5: {
      auto stroke = vexa::StrokeStyle::Make(MakeSource(in));
      stroke->setStrokeWidth(in->number());
      stroke->setLineCap(in->byte() % 3);
      stroke->setLineJoin(in->byte() % 3);
      stroke->setStrokeAlign(in->byte() % 3);
      std::vector<float> dashes(in->byte() % 4);
      for (auto& dash : dashes) dash = in->number();
      stroke->setDashes(dashes);
      stroke->setDashOffset(in->number());
      return stroke;
    }
    case 6: {
      auto trim = vexa::TrimPath::Make();
      trim->setStart(in->number());
      trim->setEnd(in->number());
      trim->setOffset(in->number());
      trim->setTrimType(static_cast<vexa::TrimPathType>(in->byte() % 2));
      return trim;
    }
    case 7: {
      auto corner = vexa::RoundCorner::Make();
      corner->setRadius(in->number());
      return corner;
    }
    case 8: {
      auto merge = vexa::MergePath::Make();
      merge->setMode(static_cast<vexa::MergePathOp>(in->byte() % 6));
      return merge;
    }
    case 9: {
      auto repeater = vexa::Repeater::Make();
      // Raw numbers too: NaN, infinite and huge counts must give no copies or a capped count.
      repeater->setCopies(in->byte() % 4 == 0 ? in->number() : in->count() / 4);
      repeater->setOffset(in->number());
      repeater->setPosition(in->point());
      repeater->setScale(in->point());
      repeater->setRotation(in->number());
      repeater->setOrder(static_cast<vexa::RepeaterOrder>(in->byte() % 2));
      return repeater;
    }
    case 10: {
      auto group = vexa::VectorGroup::Make();
      std::vector<std::shared_ptr<VectorElement>> children;
      if (depth < 4) {
        const int count = in->byte() % 5;
        for (int i = 0; i < count && !in->done(); ++i) children.push_back(MakeElement(in, depth + 1));
      }
      group->setElements(children);
      group->setPosition(in->point());
      group->setScale(in->point());
      group->setSkew(in->number());
      group->setSkewAxis(in->number());
      group->setAlpha(in->number());
      return group;
    }
    case 11: {
      auto modifier = vexa::TextModifier::Make();
      auto selector = vexa::RangeSelector::Make();
      selector->setStart(in->number());
      selector->setEnd(in->number());
      selector->setShape(static_cast<vexa::SelectorShape>(in->byte() % 7));
      selector->setRandomOrder(in->byte() % 2 == 0);
      modifier->setSelectors({selector});
      modifier->setRotation(in->number());
      return modifier;
    }
    default: {
      auto textPath = vexa::TextPath::Make();
      vexa::Path path;
      path.moveTo(in->point());
      path.lineTo(in->point());
      textPath->setPath(path);
      textPath->setFirstMargin(in->number());
      return textPath;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  auto layer = vexa::VectorLayer::Make();
  std::vector<std::shared_ptr<VectorElement>> contents;
  while (!in.done() && contents.size() < 32) {
    contents.push_back(MakeElement(&in, 0));
    if (in.byte() % 4 == 0) {
      layer->setContents(contents);
      layer->getContent();
    }
  }
  layer->setContents(contents);
  layer->getContent();
  layer->getContour();
  layer->getBounds();
  return 0;
}
