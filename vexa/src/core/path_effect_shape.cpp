#include "vexa/src/core/path_effect_shape.h"

namespace vexa {

std::shared_ptr<Shape> PathEffectShape::Make(std::shared_ptr<Shape> shape,
                                             std::shared_ptr<PathEffect> effect) {
  if (shape == nullptr) return nullptr;
  if (effect == nullptr) return shape;
  return std::make_shared<PathEffectShape>(std::move(shape), std::move(effect));
}

Path PathEffectShape::getPath(float resolutionScale) const {
  auto path = shape_->getPath(resolutionScale);
  effect_->filterPath(&path);
  return path;
}

}  // namespace vexa
