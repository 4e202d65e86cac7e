#include "vexa/src/svg/svg_filter_context.h"

#include <optional>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/shader.h"

namespace vexa {
namespace {

// The paint's colour kept where the input is: the input times the colour's alpha.
std::shared_ptr<ImageFilter> PaintFilter(const std::optional<Paint>& paint) {
  if (!paint.has_value()) return nullptr;
  return ImageFilter::ColorFilter(ColorFilter::Blend(paint->getColor(), BlendMode::DstIn));
}

}  // namespace

void SVGFilterContext::addResult(const std::string& name, std::shared_ptr<ImageFilter> filter,
                                 const Rect& subregion, SVGColorspace colorSpace) {
  VEXA_CHECK(!name.empty());
  results_[name] = {std::move(filter), subregion, colorSpace};
}

const SVGFilterResult* SVGFilterContext::findResult(const std::string& name) const {
  auto found = results_.find(name);
  return found == results_.end() ? nullptr : &found->second;
}

Rect SVGFilterContext::inputSubregion(const SVGFilterInput& input) const {
  if (input.kind == SVGFilterInput::Kind::Result) {
    if (const auto* result = findResult(input.name)) return result->subregion;
    return filterRegion_;
  }
  if (input.kind == SVGFilterInput::Kind::Unspecified) return lastResult_.subregion;
  return filterRegion_;
}

std::pair<SVGColorspace, std::shared_ptr<ImageFilter>> SVGFilterContext::lookupInput(
    const SVGRenderContext& context, const SVGFilterInput& input) const {
  using Kind = SVGFilterInput::Kind;
  switch (input.kind) {
    case Kind::SourceAlpha: {
      float matrix[20] = {};
      matrix[18] = 1;  // alpha from alpha
      return {SVGColorspace::SRGB, ImageFilter::ColorFilter(ColorFilter::Matrix(matrix))};
    }
    case Kind::FillPaint:
      return {SVGColorspace::SRGB, PaintFilter(context.fillPaint())};
    case Kind::StrokePaint:
      return {SVGColorspace::SRGB, PaintFilter(context.strokePaint())};
    case Kind::Result:
      if (const auto* result = findResult(input.name)) return {result->colorSpace, result->filter};
      return {SVGColorspace::SRGB, nullptr};
    case Kind::Unspecified:
      return {lastResult_.colorSpace, lastResult_.filter};
    default:
      // The background inputs are not supported: they stand for the source graphic.
      return {SVGColorspace::SRGB, nullptr};
  }
}

}  // namespace vexa
