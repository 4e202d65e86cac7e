#include "vexa/src/svg/svg_shape.h"

#include "vexa/src/core/print_error.h"

namespace vexa {

void SVGShape::appendChild(std::shared_ptr<SVGNode> child) {
  PrintError("cannot append child nodes to an SVG shape.");
  child.reset();
}

void SVGShape::render(const SVGRenderContext& context) const {
  const bool evenOdd = context.presentationAttributes().fillRule == SVGFillRule::EvenOdd;
  const Rect bounds = objectBoundingBox(context);
  SVGLengthContext local = context.lengthContext();
  local.viewportWidth = bounds.width();
  local.viewportHeight = bounds.height();
  const auto localContext = context.copyWith(local, context.canvas());
  const auto fill = localContext.fillPaint();
  const auto stroke = localContext.strokePaint();
  if (fill.has_value()) drawWithPaint(context.canvas(), context.lengthContext(), *fill, evenOdd);
  if (stroke.has_value()) {
    if (auto dash = context.dashEffect()) {
      drawWithPaintAndEffect(context.canvas(), context.lengthContext(), *stroke, evenOdd, dash);
    } else {
      drawWithPaint(context.canvas(), context.lengthContext(), *stroke, evenOdd);
    }
  }
}

}  // namespace vexa
