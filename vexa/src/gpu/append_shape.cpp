#include "vexa/src/gpu/append_shape.h"

namespace vexa {

std::shared_ptr<Shape> AppendShape::MakeFrom(std::shared_ptr<Shape> first, std::shared_ptr<Shape> second) {
  return MakeFrom(std::vector<std::shared_ptr<Shape>>{std::move(first), std::move(second)});
}

std::shared_ptr<Shape> AppendShape::MakeFrom(const std::vector<std::shared_ptr<Shape>>& shapes) {
  std::vector<std::shared_ptr<Shape>> list;
  for (const auto& shape : shapes) {
    if (shape == nullptr) {
      continue;
    }
    if (shape->type() == kType) {
      const auto& members = static_cast<const AppendShape*>(shape.get())->shapes_;
      list.insert(list.end(), members.begin(), members.end());
    } else {
      list.push_back(shape);
    }
  }
  if (list.empty()) {
    return nullptr;
  }
  if (list.size() == 1) {
    return list.front();
  }
  return std::shared_ptr<Shape>(new AppendShape(std::move(list)));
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
