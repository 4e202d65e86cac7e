#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class PathProvider;

// Shared, immutable geometry that layers, hit testing and the GPU backend draw and cache. Bounds
// and path are computed on first request (outside any lock) and published once by
// compare-and-swap; a thread that loses the race frees its copy. Safe to read from many threads.
class Shape : public std::enable_shared_from_this<Shape> {
 public:
  // Kind codes of the library's shapes; an append shape (Append) never holds another one.
  enum class Type : uint32_t {
    Append = 0,
    Effect = 1,
    Text = 2,
    Provider = 3,
    Matrix = 4,
    Merge = 5,
    Path = 6,
    Reversed = 7,
    Stroke = 8,
    FillType = 9,
    Glyph = 10
  };

  // A path shape, or null for an empty path that is not inverse-filled (it covers nothing).
  static std::shared_ptr<Shape> MakeFrom(Path path);
  // A shape whose path and bounds the provider makes on demand; null without a provider.
  static std::shared_ptr<Shape> MakeFrom(std::shared_ptr<PathProvider> provider);
  // The shape with every contour reversed, fill type kept: null for null, the inner shape of a
  // reversed shape, and for a matrix shape the same matrix around the reversed inner shape.
  static std::shared_ptr<Shape> ApplyReverse(std::shared_ptr<Shape> shape);
  // first combined with second by op; the other one when either is null (null when both are).
  // Append makes an appending shape (a flat list); every other operation a MergeShape.
  static std::shared_ptr<Shape> Merge(std::shared_ptr<Shape> first, std::shared_ptr<Shape> second, PathOp op);
  // The shapes appended in order as one: null ones are skipped and append shapes contribute their
  // members, so the result never nests. Null when no shape is left; a single shape is returned
  // itself.
  static std::shared_ptr<Shape> Merge(const std::vector<std::shared_ptr<Shape>>& shapes);
  // The shape under matrix: the shape itself for the identity, null for a null shape or a matrix
  // that cannot be inverted. Matrix shapes never nest: their matrices are combined.
  static std::shared_ptr<Shape> ApplyMatrix(std::shared_ptr<Shape> shape, const Matrix& matrix);
  // The shape's outline stroked; null for a null shape, the shape itself without a stroke. A
  // uniform scale of at most 1 stays outside the stroke, whose width is divided by it, so that
  // the outline is computed in the shape's own space.
  static std::shared_ptr<Shape> ApplyStroke(std::shared_ptr<Shape> shape, const struct Stroke* stroke);
  // The path at resolutionScale, without the cache; empty for a null shape.
  static Path GetPathAtScale(const std::shared_ptr<Shape>& shape, float resolutionScale);
  // The shape when it is a matrix shape, else null.
  static std::shared_ptr<class MatrixShape> AsMatrixShape(const std::shared_ptr<Shape>& shape);
  // (matrix, stroke shape) of a stroke shape under a matrix, of a stroke shape (identity), or
  // (identity, null) for anything else.
  static std::pair<Matrix, std::shared_ptr<Shape>> SplitStrokeAndMatrix(std::shared_ptr<Shape> shape);

  virtual ~Shape();
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

  Rect getBounds() const;
  // The shape's path at resolution scale 1, cached.
  Path getPath() const;
  bool isInverseFillType() const {
    auto fill = fillType();
    return fill == PathFillType::InverseWinding || fill == PathFillType::InverseEvenOdd;
  }

  // True for a path shape, whose path needs no computation.
  virtual bool isPlainPath() const { return false; }
  virtual PathFillType fillType() const = 0;
  virtual Type type() const = 0;
  // Names the geometry for the GPU caches. The default is a key of a domain of the shape's own,
  // made on first use; path shapes share the key of their path's record.
  virtual UniqueKey getUniqueKey() const;

 protected:
  // Declared between the key and the path so that the virtual slots keep the library's order.
  virtual Rect onGetBounds() const = 0;

 public:
  virtual Path getPath(float resolutionScale) const = 0;

 protected:
  Shape() = default;
  // Bounds of another shape without going through (or filling) its cache.
  static Rect BoundsOf(const Shape& shape) { return shape.onGetBounds(); }

 private:
  LazyUniqueKey uniqueKey_;
  mutable std::atomic<Rect*> bounds_{nullptr};
  mutable std::atomic<Path*> path_{nullptr};
};

class PathShape final : public Shape {
 public:
  explicit PathShape(Path path) : path_(std::move(path)) {}

  bool isPlainPath() const override { return true; }
  PathFillType fillType() const override { return path_.getFillType(); }
  Type type() const override { return Type::Path; }
  UniqueKey getUniqueKey() const override { return PathRef::GetUniqueKey(path_); }
  Path getPath(float) const override { return path_; }
  using Shape::getPath;

 protected:
  Rect onGetBounds() const override { return path_.getBounds(); }

 private:
  const Path path_;
};

// Two shapes combined by a path operation. Immutable; the path is made on demand.
class MergeShape final : public Shape {
 public:
  MergeShape(std::shared_ptr<Shape> first, std::shared_ptr<Shape> second, PathOp op)
      : first_(std::move(first)), second_(std::move(second)), pathOp_(op) {}

  // Even-odd, inverse when the operation leaves the outside covered.
  PathFillType fillType() const override;
  Type type() const override { return Type::Merge; }
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

 protected:
  Rect onGetBounds() const override;

 private:
  std::shared_ptr<Shape> first_;
  std::shared_ptr<Shape> second_;
  PathOp pathOp_;
};

// A shape shown under a matrix that is never the identity and always invertible.
class MatrixShape final : public Shape {
 public:
  MatrixShape(std::shared_ptr<Shape> shape, const Matrix& matrix)
      : shape_(std::move(shape)), matrix_(matrix) {}

  const std::shared_ptr<Shape>& shape() const { return shape_; }
  const Matrix& matrix() const { return matrix_; }

  PathFillType fillType() const override { return shape_->fillType(); }
  Type type() const override { return Type::Matrix; }
  // The inner key extended by the scale and skew; the translation never enters it.
  UniqueKey getUniqueKey() const override;
  // The inner path at the scale times the matrix's largest scale factor, then transformed.
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

 protected:
  Rect onGetBounds() const override;

 private:
  std::shared_ptr<Shape> shape_;
  Matrix matrix_;
};

}  // namespace vexa
