#include "vexa/src/core/shape.h"

#include "vexa/src/core/bytes_key.h"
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

UniqueKey Shape::getUniqueKey() const {
  return uniqueKey_.get();
}

std::shared_ptr<Shape> Shape::ApplyMatrix(std::shared_ptr<Shape> shape, const Matrix& matrix) {
  if (shape == nullptr) return nullptr;
  if (matrix.isIdentity()) return shape;
  if (!matrix.invertible()) return nullptr;
  if (shape->type() == Type::Matrix) {
    auto* matrixShape = static_cast<MatrixShape*>(shape.get());
    Matrix combined = Matrix::Concat(matrix, matrixShape->matrix());
    if (combined.isIdentity()) return matrixShape->shape();
    return std::make_shared<MatrixShape>(matrixShape->shape(), combined);
  }
  return std::make_shared<MatrixShape>(std::move(shape), matrix);
}

Path Shape::GetPathAtScale(const std::shared_ptr<Shape>& shape, float resolutionScale) {
  return shape == nullptr ? Path() : shape->getPath(resolutionScale);
}

std::shared_ptr<MatrixShape> Shape::AsMatrixShape(const std::shared_ptr<Shape>& shape) {
  if (shape == nullptr || shape->type() != Type::Matrix) return nullptr;
  return std::static_pointer_cast<MatrixShape>(shape);
}

std::pair<Matrix, std::shared_ptr<Shape>> Shape::SplitStrokeAndMatrix(std::shared_ptr<Shape> shape) {
  if (shape == nullptr) return {Matrix::I(), nullptr};
  if (shape->type() == Type::Stroke) return {Matrix::I(), std::move(shape)};
  if (auto matrixShape = AsMatrixShape(shape)) {
    if (matrixShape->shape()->type() == Type::Stroke) return {matrixShape->matrix(), matrixShape->shape()};
  }
  return {Matrix::I(), nullptr};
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

PathFillType MergeShape::fillType() const {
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

UniqueKey MatrixShape::getUniqueKey() const {
  static const uint32_t kAffineTag = UniqueID::Next();
  static const uint32_t kScaleTag = UniqueID::Next();
  static const uint32_t kUniformScaleTag = UniqueID::Next();
  const float scaleX = matrix_.getScaleX();
  const float scaleY = matrix_.getScaleY();
  BytesKey bytesKey;
  if (matrix_.getType() & (Matrix::AffineMask | Matrix::PerspectiveMask)) {
    bytesKey.write(kAffineTag);
    bytesKey.write(scaleX);
    bytesKey.write(scaleY);
    bytesKey.write(matrix_.getSkewX());
    bytesKey.write(matrix_.getSkewY());
  } else if (!(scaleX == scaleY)) {
    bytesKey.write(kScaleTag);
    bytesKey.write(scaleX);
    bytesKey.write(scaleY);
  } else if (scaleX == 1.0f) {
    return shape_->getUniqueKey();
  } else {
    bytesKey.write(kUniformScaleTag);
    bytesKey.write(scaleX);
  }
  return UniqueKey::Append(shape_->getUniqueKey(), bytesKey.data(), bytesKey.size());
}

Path MatrixShape::getPath(float resolutionScale) const {
  Path path = shape_->getPath(resolutionScale * matrix_.getMaxScale());
  path.transform(matrix_);
  return path;
}

Rect MatrixShape::onGetBounds() const {
  Rect bounds = BoundsOf(*shape_);
  matrix_.mapRect(&bounds);
  return bounds;
}

}  // namespace vexa
