#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/paint.h"
#include "vexa/src/core/path_effect.h"

namespace vexa {

class Canvas;

// Resolves SVG lengths: percentages refer to the viewport size.
struct SVGLengthContext {
  float viewportWidth = 0;
  float viewportHeight = 0;
};

enum class SVGFillRule : int32_t { NonZero = 0, EvenOdd = 1, Inherit = 2 };

// The inherited presentation attributes a renderer reads while it walks the tree.
struct SVGPresentationAttributes {
  SVGFillRule fillRule = SVGFillRule::NonZero;
  // Absent for "none".
  std::optional<Paint> fill;
  std::optional<Paint> stroke;
  // "stroke-dasharray" lengths (an odd count is repeated once) and "stroke-dashoffset".
  std::vector<float> dashArray;
  float dashOffset = 0;
};

// What an SVG node renders with: the canvas, the length context and the current presentation
// attributes.
class SVGRenderContext {
 public:
  SVGRenderContext(Canvas* canvas, const SVGLengthContext& lengthContext,
                   SVGPresentationAttributes attributes = {})
      : canvas_(canvas), lengthContext_(lengthContext), attributes_(std::move(attributes)) {}

  // The same attributes with another length context and canvas.
  SVGRenderContext copyWith(const SVGLengthContext& lengthContext, Canvas* canvas) const {
    return SVGRenderContext(canvas, lengthContext, attributes_);
  }

  Canvas* canvas() const { return canvas_; }
  const SVGLengthContext& lengthContext() const { return lengthContext_; }
  const SVGPresentationAttributes& presentationAttributes() const { return attributes_; }

  std::optional<Paint> fillPaint() const { return attributes_.fill; }
  std::optional<Paint> strokePaint() const { return attributes_.stroke; }
  // The dash of "stroke-dasharray" and "stroke-dashoffset"; null without a valid dash.
  std::shared_ptr<PathEffect> dashEffect() const;

 private:
  Canvas* canvas_ = nullptr;
  SVGLengthContext lengthContext_;
  SVGPresentationAttributes attributes_;
};

}  // namespace vexa
