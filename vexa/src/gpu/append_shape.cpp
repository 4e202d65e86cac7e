#include "vexa/src/gpu/append_shape.h"

namespace vexa {

std::shared_ptr<Shape> AppendShape::MakeFrom(std::shared_ptr<Shape> first, std::shared_ptr<Shape> second) {
  return Shape::Merge({std::move(first), std::move(second)});
}

Rect AppendShape::onGetBounds() const {
  Rect bounds = Rect::MakeEmpty();
  for (const auto& shape : shapes_) {
    bounds.join(BoundsOf(*shape));
  }
  return bounds;
}

Path AppendShape::getPath(float resolutionScale) const {
  Path path = shapes_.front()->getPath(resolutionScale);
  for (size_t i = 1; i < shapes_.size(); ++i) {
    path.addPath(shapes_[i]->getPath(resolutionScale), PathOp::Append);
  }
  return path;
}

}  // namespace vexa
