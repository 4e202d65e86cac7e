#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/svg/svg_render_context.h"

namespace vexa {

// One parsed "in" or "in2" value of a filter primitive.
struct SVGFilterInput {
  enum class Kind : int32_t {
    SourceGraphic = 0,
    SourceAlpha = 1,
    BackgroundImage = 2,
    BackgroundAlpha = 3,
    FillPaint = 4,
    StrokePaint = 5,
    // A named result of an earlier primitive.
    Result = 6,
    // The attribute is absent: the previous primitive's result.
    Unspecified = 7,
  };
  Kind kind = Kind::Unspecified;
  std::string name;
};

// The colour space a primitive's result lives in ("color-interpolation-filters").
enum class SVGColorspace : int32_t { Auto = 0, SRGB = 1, LinearRGB = 2 };

struct SVGFilterResult {
  // Null stands for the source graphic itself.
  std::shared_ptr<ImageFilter> filter;
  Rect subregion = {};
  SVGColorspace colorSpace = SVGColorspace::SRGB;
};

// The intermediate results of one filter element's build: named results and the previous
// primitive's result, and what each input of a primitive refers to.
class SVGFilterContext {
 public:
  SVGFilterContext(const Rect& filterRegion, int32_t primitiveUnits)
      : filterRegion_(filterRegion), primitiveUnits_(primitiveUnits), lastResult_{nullptr, filterRegion} {}

  const Rect& filterRegion() const { return filterRegion_; }
  int32_t primitiveUnits() const { return primitiveUnits_; }

  // Stores (or replaces) a named result; the name must not be empty.
  void addResult(const std::string& name, std::shared_ptr<ImageFilter> filter, const Rect& subregion,
                 SVGColorspace colorSpace);
  void setLastResult(std::shared_ptr<ImageFilter> filter, const Rect& subregion, SVGColorspace colorSpace) {
    lastResult_ = {std::move(filter), subregion, colorSpace};
  }
  bool lastResultIsSource() const { return lastResult_.filter == nullptr; }

  // A stored result's subregion, the previous result's for an unspecified input, the filter
  // region otherwise.
  Rect inputSubregion(const SVGFilterInput& input) const;
  // The filter an input refers to (null: the source graphic) and its colour space.
  std::pair<SVGColorspace, std::shared_ptr<ImageFilter>> lookupInput(const SVGRenderContext& context,
                                                                     const SVGFilterInput& input) const;
  SVGColorspace inputColorSpace(const SVGRenderContext& context, const SVGFilterInput& input) const {
    return lookupInput(context, input).first;
  }
  std::shared_ptr<ImageFilter> inputFilter(const SVGRenderContext& context,
                                           const SVGFilterInput& input) const {
    return lookupInput(context, input).second;
  }

 private:
  const SVGFilterResult* findResult(const std::string& name) const;

  Rect filterRegion_;
  int32_t primitiveUnits_ = 0;
  std::unordered_map<std::string, SVGFilterResult> results_;
  SVGFilterResult lastResult_;
};

}  // namespace vexa
