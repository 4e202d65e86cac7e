#pragma once

#include <memory>

#include "vexa/src/core/path_effect.h"
#include "vexa/src/core/shape.h"

namespace vexa {

// A shape whose path passes through a path effect. Neither part is ever null.
class PathEffectShape final : public Shape {
 public:
  // Null for a null shape; the shape itself without an effect.
  static std::shared_ptr<Shape> Make(std::shared_ptr<Shape> shape, std::shared_ptr<PathEffect> effect);

  PathEffectShape(std::shared_ptr<Shape> shape, std::shared_ptr<PathEffect> effect)
      : shape_(std::move(shape)), effect_(std::move(effect)) {}

  const std::shared_ptr<Shape>& shape() const { return shape_; }
  const std::shared_ptr<PathEffect>& effect() const { return effect_; }

  PathFillType fillType() const override { return shape_->fillType(); }
  Type type() const override { return Type::Effect; }
  // The inner path at the scale, then the effect.
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

 protected:
  // The effect's bounds of the inner shape's bounds.
  Rect onGetBounds() const override { return effect_->filterBounds(BoundsOf(*shape_)); }

 private:
  std::shared_ptr<Shape> shape_;
  std::shared_ptr<PathEffect> effect_;
};

}  // namespace vexa
