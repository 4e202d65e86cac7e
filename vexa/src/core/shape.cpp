#include "vexa/src/core/shape.h"

#include "vexa/src/core/unique_id.h"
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

uint32_t Shape::getUniqueKey() const {
  uint32_t key = uniqueKey_.load(std::memory_order_acquire);
  if (key != 0) {
    return key;
  }
  uint32_t fresh = UniqueID::Next();
  if (uniqueKey_.compare_exchange_strong(key, fresh, std::memory_order_acq_rel)) {
    return fresh;
  }
  return key;
}

Shape::~Shape() {
  delete bounds_.exchange(nullptr);
  delete path_.exchange(nullptr);
}

Rect Shape::getBounds() const {
  if (Rect* cached = bounds_.load(std::memory_order_acquire)) {
    return *cached;
  }
  auto* fresh = new Rect(onGetBounds());
  Rect* expected = nullptr;
  if (!bounds_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
    delete fresh;
    return *expected;
  }
  return *fresh;
}

Path Shape::getPath() const {
  if (Path* cached = path_.load(std::memory_order_acquire)) {
    return *cached;
  }
  auto* fresh = new Path(getPath(1.0f));
  Path* expected = nullptr;
  if (!path_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
    delete fresh;
    return *expected;
  }
  return *fresh;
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
