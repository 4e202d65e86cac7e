#include "vexa/src/core/shape.h"

#include "vexa/src/core/publish_once.h"
#include "vexa/src/gpu/append_shape.h"

namespace vexa {

std::shared_ptr<Shape> Shape::MakeFrom(Path path) {
  if (path.isEmpty() && !path.isInverseFillType()) {
    return nullptr;
  }
  return std::make_shared<PathShape>(std::move(path));
}

std::shared_ptr<Shape> Shape::Merge(std::shared_ptr<Shape> first, std::shared_ptr<Shape> second, PathOp op) {
  if (first == nullptr) {
    return second;
  }
  if (second == nullptr) {
    return first;
  }
  if (op == PathOp::Append) {
    return AppendShape::MakeFrom(std::move(first), std::move(second));
  }
  return std::make_shared<MergeShape>(std::move(first), std::move(second), op);
}

std::shared_ptr<Shape> Shape::Merge(const std::vector<std::shared_ptr<Shape>>& shapes) {
  std::vector<std::shared_ptr<Shape>> list;
  for (const auto& shape : shapes) {
    if (shape == nullptr) {
      continue;
    }
    if (shape->type() == Type::Append) {
      const auto& members = static_cast<const AppendShape*>(shape.get())->shapes();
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
  return AppendShape::Wrap(std::move(list));
}

uint32_t Shape::getUniqueKey() const {
  return uniqueKey_.get().domainID();
}

Shape::~Shape() {
  delete bounds_.exchange(nullptr);
  delete path_.exchange(nullptr);
}

Rect Shape::getBounds() const {
  return PublishOnce(bounds_, [this] { return onGetBounds(); });
}

Path Shape::getPath() const {
  return PublishOnce(path_, [this] { return getPath(1.0f); });
}

PathFillType MergeShape::getFillType() const {
  bool a = first_->isInverseFillType();
  bool b = second_->isInverseFillType();
  bool inverse = false;
  switch (pathOp_) {
    case PathOp::Difference:
      inverse = a && !b;
      break;
    case PathOp::Intersect:
      inverse = a && b;
      break;
    case PathOp::Union:
      inverse = a || b;
      break;
    case PathOp::XOR:
      inverse = a != b;
      break;
    default:
      break;
  }
  return inverse ? PathFillType::InverseEvenOdd : PathFillType::EvenOdd;
}

Rect MergeShape::onGetBounds() const {
  bool a = first_->isInverseFillType();
  bool b = second_->isInverseFillType();
  Rect firstBounds = BoundsOf(*first_);
  Rect secondBounds = BoundsOf(*second_);
  switch (pathOp_) {
    case PathOp::Intersect:
      if (a == b) {
        return firstBounds.intersect(secondBounds) ? firstBounds : Rect::MakeEmpty();
      }
      return a ? secondBounds : firstBounds;
    case PathOp::Difference:
      return b ? secondBounds : firstBounds;
    default: {
      Rect joined = firstBounds;
      joined.join(secondBounds);
      return joined;
    }
  }
}

Path MergeShape::getPath(float resolutionScale) const {
  Path path = first_->getPath(resolutionScale);
  path.addPath(second_->getPath(resolutionScale), pathOp_);
  return path;
}

}  // namespace vexa
