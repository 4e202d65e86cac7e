#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

// Runs its own elements in a private context and hands their geometries and painters to the
// enclosing context under its transform and opacity.
class VectorGroup : public VectorElement {
 public:
  static std::shared_ptr<VectorGroup> Make();

  const std::vector<std::shared_ptr<VectorElement>>& elements() const { return elements_; }
  // Null entries are dropped; the children follow the group's owner layers.
  void setElements(std::vector<std::shared_ptr<VectorElement>> elements);

  const Point& anchor() const { return anchor_; }
  const Point& position() const { return position_; }
  const Point& scale() const { return scale_; }
  float rotation() const { return rotation_; }
  float alpha() const { return alpha_; }
  float skew() const { return skew_; }
  float skewAxis() const { return skewAxis_; }
  void setAnchor(const Point& anchor) { updateMatrix(&anchor_, anchor); }
  void setPosition(const Point& position) { updateMatrix(&position_, position); }
  void setScale(const Point& scale) { updateMatrix(&scale_, scale); }
  void setRotation(float degrees) { updateMatrix(&rotation_, degrees); }
  void setSkew(float degrees) { updateMatrix(&skew_, degrees); }
  void setSkewAxis(float degrees) { updateMatrix(&skewAxis_, degrees); }
  void setAlpha(float alpha) { update(&alpha_, alpha); }

  // T(position) R(rotation) R(-skewAxis) Shear(tan(-skew)) R(skewAxis) S(scale) T(-anchor).
  const Matrix& getMatrix();

  void attachToLayer(Layer* layer) override;
  void detachFromLayer(Layer* layer) override;
  int32_t type() const override { return 10; }
  void apply(VectorContext* context) override;

 private:
  VectorGroup() = default;
  template <typename T>
  void updateMatrix(T* field, const T& value) {
    if (update(field, value)) matrixDirty_ = true;
  }

  std::vector<std::shared_ptr<VectorElement>> elements_;
  Point anchor_ = {};
  Point position_ = {};
  Point scale_ = {1, 1};
  float rotation_ = 0;
  float alpha_ = 1;
  float skew_ = 0;
  float skewAxis_ = 0;
  bool matrixDirty_ = true;
  Matrix matrix_;
};

// Multiplies the skew about an axis into matrix (after what it holds): rotation by the axis,
// the shear x += tan(skewRadians) * y, and the rotation back.
void PostSkewAboutAxis(Matrix* matrix, float skewRadians, float axisRadians);

}  // namespace vexa
