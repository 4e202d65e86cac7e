#pragma once

#include <memory>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/svg/svg_render_context.h"

namespace vexa {

// Element tags of the SVG tree.
enum class SVGTag : int32_t {
  Circle,
  Ellipse,
  Line,
  Path,
  Polygon,
  Polyline,
  Rect,
  G,
  Svg,
};

// A node of the SVG tree with its own transform.
class SVGNode {
 public:
  virtual ~SVGNode() = default;

  SVGTag tag() const { return tag_; }
  const Matrix& transform() const { return transform_; }
  void setTransform(const Matrix& transform) { transform_ = transform; }

  virtual bool hasChildren() const = 0;
  virtual void appendChild(std::shared_ptr<SVGNode> child) = 0;
  virtual void render(const SVGRenderContext& context) const = 0;
  // The node's geometry.
  virtual Path asPath(const SVGRenderContext& context) const = 0;
  virtual Rect objectBoundingBox(const SVGRenderContext& context) const {
    (void)context;
    return Rect::MakeEmpty();
  }

 protected:
  explicit SVGNode(SVGTag tag) : tag_(tag) {}

 private:
  SVGTag tag_;
  Matrix transform_ = Matrix::I();
};

}  // namespace vexa
