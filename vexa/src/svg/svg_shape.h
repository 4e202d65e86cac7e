#pragma once

#include "vexa/src/svg/svg_node.h"

namespace vexa {

// The base of the shape elements: no children; rendering fills, then strokes, with the paints of
// the current presentation attributes.
class SVGShape : public SVGNode {
 public:
  bool hasChildren() const final { return false; }
  // Refused with a message; the child is released.
  void appendChild(std::shared_ptr<SVGNode> child) final;
  void render(const SVGRenderContext& context) const override;

  virtual void drawWithPaint(Canvas* canvas, const SVGLengthContext& lengthContext, const Paint& paint,
                             bool evenOdd) const = 0;
  virtual void drawWithPaintAndEffect(Canvas* canvas, const SVGLengthContext& lengthContext,
                                      const Paint& paint, bool evenOdd,
                                      const std::shared_ptr<PathEffect>& effect) const = 0;

 protected:
  explicit SVGShape(SVGTag tag) : SVGNode(tag) {}
};

}  // namespace vexa
