#pragma once

#include <memory>

#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

// The outline of another shape stroked. Its key extends the inner shape's by the stroke's
// width, and its cap, join and miter limit where they differ from the defaults.
class StrokeShape final : public Shape {
 public:
  StrokeShape(std::shared_ptr<Shape> shape, const Stroke& stroke)
      : shape_(std::move(shape)), stroke_(stroke) {}

  const std::shared_ptr<Shape>& shape() const { return shape_; }
  const Stroke& stroke() const { return stroke_; }

  PathFillType fillType() const override { return shape_->fillType(); }
  Type type() const override { return Type::Stroke; }
  UniqueKey getUniqueKey() const override;
  // The inner path at the scale, stroked; a hairline becomes one device pixel wide at that scale.
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

 protected:
  Rect onGetBounds() const override;

 private:
  std::shared_ptr<Shape> shape_;
  Stroke stroke_;
};

}  // namespace vexa
