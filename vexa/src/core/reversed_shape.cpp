#include "vexa/src/core/reversed_shape.h"

#include "vexa/src/text/custom_typeface.h"

namespace vexa {

std::shared_ptr<Shape> Shape::ApplyReverse(std::shared_ptr<Shape> shape) {
  if (shape == nullptr) return nullptr;
  if (shape->type() == Type::Reversed) return static_cast<ReversedShape*>(shape.get())->shape();
  if (shape->type() == Type::Matrix) {
    auto* matrixShape = static_cast<MatrixShape*>(shape.get());
    return std::make_shared<MatrixShape>(ApplyReverse(matrixShape->shape()), matrixShape->matrix());
  }
  return std::make_shared<ReversedShape>(std::move(shape));
}

std::shared_ptr<Shape> Shape::MakeFrom(std::shared_ptr<PathProvider> provider) {
  if (provider == nullptr) return nullptr;
  return std::make_shared<ProviderShape>(std::move(provider));
}

Path ReversedShape::getPath(float resolutionScale) const {
  auto path = shape_->getPath(resolutionScale);
  path.reverse();
  return path;
}

PathFillType ProviderShape::fillType() const {
  return provider_->getPath().getFillType();
}

Path ProviderShape::getPath(float) const {
  return provider_->getPath();
}

Rect ProviderShape::onGetBounds() const {
  return provider_->getBounds();
}

}  // namespace vexa
