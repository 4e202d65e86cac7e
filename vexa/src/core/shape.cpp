#include "vexa/src/core/shape.h"

namespace vexa {

std::shared_ptr<Shape> Shape::MakeFrom(Path path) {
  if (path.isEmpty() && !path.isInverseFillType()) {
    return nullptr;
  }
  return std::make_shared<PathShape>(std::move(path));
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

}  // namespace vexa
