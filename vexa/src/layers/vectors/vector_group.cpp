#include "vexa/src/layers/vectors/vector_group.h"

#include <cmath>

#include "vexa/src/layers/vectors/painter.h"

namespace vexa {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

void PostSkewAboutAxis(Matrix* matrix, float skewRadians, float axisRadians) {
  const float c = std::cos(axisRadians);
  const float s = std::sin(axisRadians);
  matrix->postConcat(Matrix::MakeAll(c, -s, 0, s, c, 0, 0, 0, 1));
  matrix->postConcat(Matrix::MakeAll(1, std::tan(skewRadians), 0, 0, 1, 0, 0, 0, 1));
  matrix->postConcat(Matrix::MakeAll(c, s, 0, -s, c, 0, 0, 0, 1));
}

std::shared_ptr<VectorGroup> VectorGroup::Make() {
  return std::shared_ptr<VectorGroup>(new VectorGroup());
}

void VectorGroup::setElements(std::vector<std::shared_ptr<VectorElement>> elements) {
  for (Layer* owner : owners_) {
    for (const auto& element : elements_) element->detachFromLayer(owner);
  }
  elements_.clear();
  for (auto& element : elements) {
    if (element == nullptr) continue;
    for (Layer* owner : owners_) element->attachToLayer(owner);
    elements_.push_back(std::move(element));
  }
  invalidateContent();
}

const Matrix& VectorGroup::getMatrix() {
  if (!matrixDirty_) return matrix_;
  Matrix matrix = Matrix::MakeTrans(-anchor_.x, -anchor_.y);
  matrix.postScale(scale_.x, scale_.y);
  if (skew_ != 0) PostSkewAboutAxis(&matrix, -skew_ * kDegreesToRadians, skewAxis_ * kDegreesToRadians);
  matrix.postRotate(rotation_);
  matrix.postTranslate(position_.x, position_.y);
  matrix_ = matrix;
  matrixDirty_ = false;
  return matrix_;
}

void VectorGroup::attachToLayer(Layer* layer) {
  VectorElement::attachToLayer(layer);
  for (const auto& element : elements_) element->attachToLayer(layer);
}

void VectorGroup::detachFromLayer(Layer* layer) {
  for (const auto& element : elements_) element->detachFromLayer(layer);
  VectorElement::detachFromLayer(layer);
}

void VectorGroup::apply(VectorContext* context) {
  const Matrix matrix = getMatrix();
  VectorContext inner;
  ApplyElements(elements_, &inner);
  for (auto& geometry : inner.geometries) {
    geometry->matrix.postConcat(matrix);
    context->geometries.push_back(std::move(geometry));
  }
  for (auto& painter : inner.painters) {
    painter->alpha *= alpha_;
    context->painters.push_back(std::move(painter));
  }
}

}  // namespace vexa
