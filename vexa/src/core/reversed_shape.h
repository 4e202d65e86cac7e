#pragma once

#include <memory>

#include "vexa/src/core/shape.h"

namespace vexa {

// A shape whose path runs the other way round: every contour of the inner path reversed, the fill
// type kept. Bounds and fill type are the inner shape's.
class ReversedShape final : public Shape {
 public:
  explicit ReversedShape(std::shared_ptr<Shape> shape) : shape_(std::move(shape)) {}

  const std::shared_ptr<Shape>& shape() const { return shape_; }

  PathFillType fillType() const override { return shape_->fillType(); }
  Type type() const override { return Type::Reversed; }
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

 protected:
  Rect onGetBounds() const override { return BoundsOf(*shape_); }

 private:
  std::shared_ptr<Shape> shape_;
};

// A shape over a path provider, which makes the path and bounds whenever they are asked for.
class ProviderShape final : public Shape {
 public:
  explicit ProviderShape(std::shared_ptr<PathProvider> provider) : provider_(std::move(provider)) {}

  PathFillType fillType() const override;
  Type type() const override { return Type::Provider; }
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

 protected:
  Rect onGetBounds() const override;

 private:
  std::shared_ptr<PathProvider> provider_;
};

}  // namespace vexa
