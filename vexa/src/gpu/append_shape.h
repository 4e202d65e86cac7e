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

  // The flattened list of both shapes (neither null); a single member is returned itself.
  static std::shared_ptr<Shape> MakeFrom(std::shared_ptr<Shape> first, std::shared_ptr<Shape> second);
  // Null shapes are skipped; null for a list without shapes; a single shape is returned itself.
  static std::shared_ptr<Shape> MakeFrom(const std::vector<std::shared_ptr<Shape>>& shapes);

  PathFillType getFillType() const override { return shapes_.front()->getFillType(); }
  Type type() const override { return kType; }
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

  const std::vector<std::shared_ptr<Shape>>& shapes() const { return shapes_; }

 protected:
  Rect onGetBounds() const override;

 private:
  explicit AppendShape(std::vector<std::shared_ptr<Shape>> shapes) : shapes_(std::move(shapes)) {}

  std::vector<std::shared_ptr<Shape>> shapes_;
};

}  // namespace vexa
