#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/path.h"
#include "vexa/src/core/shape.h"

namespace vexa {

// Several shapes drawn as one: their paths appended in order, their bounds joined. Never holds
// another AppendShape, so appending shapes one by one builds a flat list instead of a tree.
class AppendShape final : public Shape {
 public:
  static constexpr Type kType = static_cast<Type>(0);

  // The flattened list of both shapes (neither null), as Shape::Merge of the two.
  static std::shared_ptr<Shape> MakeFrom(std::shared_ptr<Shape> first, std::shared_ptr<Shape> second);

  PathFillType fillType() const override { return shapes_.front()->fillType(); }
  Type type() const override { return kType; }
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

  const std::vector<std::shared_ptr<Shape>>& shapes() const { return shapes_; }

 protected:
  Rect onGetBounds() const override;

 private:
  friend class Shape;
  // shapes: already flattened, at least two, none null.
  static std::shared_ptr<Shape> Wrap(std::vector<std::shared_ptr<Shape>> shapes) {
    return std::shared_ptr<Shape>(new AppendShape(std::move(shapes)));
  }
  explicit AppendShape(std::vector<std::shared_ptr<Shape>> shapes) : shapes_(std::move(shapes)) {}

  std::vector<std::shared_ptr<Shape>> shapes_;
};

}  // namespace vexa
