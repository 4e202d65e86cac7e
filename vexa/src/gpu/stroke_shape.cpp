#include "vexa/src/gpu/stroke_shape.h"

#include <cmath>
#include <cstring>

namespace vexa {
namespace {

constexpr float kNearlyZero = 1.0f / 4096.0f;

uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

}  // namespace

std::shared_ptr<Shape> Shape::ApplyStroke(std::shared_ptr<Shape> shape, const Stroke* stroke) {
  if (shape == nullptr) return nullptr;
  if (stroke == nullptr) return shape;
  if (auto matrixShape = AsMatrixShape(shape)) {
    const Point scales = matrixShape->matrix().getAxisScales();
    if (!(scales.x > 1.0f) && scales.x == scales.y) {
      Stroke inner = *stroke;
      inner.width /= scales.x;
      auto stroked = std::make_shared<StrokeShape>(matrixShape->shape(), inner);
      return std::make_shared<MatrixShape>(std::move(stroked), matrixShape->matrix());
    }
  }
  return std::make_shared<StrokeShape>(std::move(shape), *stroke);
}

UniqueKey StrokeShape::getUniqueKey() const {
  static const uint32_t kHairlineTag = UniqueID::Next();
  static const uint32_t kWidthTag = UniqueID::Next();
  static const uint32_t kCapJoinTag = UniqueID::Next();
  static const uint32_t kMiterTag = UniqueID::Next();
  const auto innerKey = shape_->getUniqueKey();
  if (stroke_.isHairline()) return UniqueKey::Append(innerKey, &kHairlineTag, 1);
  const bool miter = stroke_.join == LineJoin::Miter && stroke_.miterLimit != 4.0f;
  const bool capJoin = miter || stroke_.cap != LineCap::Butt || stroke_.join != LineJoin::Miter;
  uint32_t words[4];
  size_t count = 0;
  words[count++] = miter ? kMiterTag : (capJoin ? kCapJoinTag : kWidthTag);
  words[count++] = FloatBits(stroke_.width);
  if (capJoin) {
    words[count++] = static_cast<uint32_t>(stroke_.join) << 16 | static_cast<uint32_t>(stroke_.cap);
  }
  if (miter) words[count++] = FloatBits(stroke_.miterLimit);
  return UniqueKey::Append(innerKey, words, count);
}

Rect StrokeShape::onGetBounds() const {
  Rect bounds = BoundsOf(*shape_);
  stroke_.applyToBounds(&bounds, &Matrix::I(), true);
  return bounds;
}

Path StrokeShape::getPath(float resolutionScale) const {
  if (std::fabs(resolutionScale) <= kNearlyZero) return {};
  Path path = shape_->getPath(resolutionScale);
  if (stroke_.isHairline()) {
    Stroke pixel = stroke_;
    pixel.width = 1.0f / resolutionScale;
    pixel.applyToPath(&path, resolutionScale);
  } else {
    stroke_.applyToPath(&path, resolutionScale);
  }
  return path;
}

}  // namespace vexa
