#include "geometry/src/node_transform_3d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "entity/src/pools/entity_pools.h"
#include "schema_gen/schema.h"

namespace geometry {
namespace {

constexpr uint32_t kPostureField = 390;
constexpr uint32_t kDepthField = 391;
constexpr uint32_t kOriginField = 392;
constexpr uint32_t kPerspectiveField = 394;

template <class T>
const T* pooled(const entity::SharedPropertyGetter& view, uint32_t field) {
  uint32_t word = 0;
  if (!view.has(field, true) || !view.getInto(field, word)) return nullptr;
  auto pools = entity::globalEntityPools();
  auto pool = pools ? pools->typedPoolForField<T>(field) : nullptr;
  return pool ? pool->get(word) : nullptr;
}

float wordFloat(uint32_t word) {
  float value;
  static_assert(sizeof(value) == sizeof(word));
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

}  // namespace

Quad mapSizeQuad(const vexa::Point& size, const vexa::Matrix& matrix) {
  return Quad{matrix.mapXY(0, 0), matrix.mapXY(size.x, 0), matrix.mapXY(size.x, size.y),
              matrix.mapXY(0, size.y)};
}

Quad mapSizeQuad3D(const vexa::Point& size, const vexa::Matrix3D& matrix) {
  auto map = [&](float x, float y) {
    auto h = matrix.mapHomogeneous(x, y, 0, 1);
    float w = h[3] != 0 ? h[3] : 1;
    return vexa::Point::Make(h[0] / w, h[1] / w);
  };
  return Quad{map(0, 0), map(size.x, 0), map(size.x, size.y), map(0, size.y)};
}

vexa::Rect mapSizeBounds(const vexa::Point& size, const vexa::Matrix& matrix) {
  Quad quad = mapSizeQuad(size, matrix);
  return boundsOfQuads(std::span<const Quad>(&quad, 1));
}

vexa::Rect mapSizeBounds3D(const vexa::Point& size, const vexa::Matrix3D& matrix) {
  Quad quad = mapSizeQuad3D(size, matrix);
  return boundsOfQuads(std::span<const Quad>(&quad, 1));
}

vexa::Matrix3D makeIndependentTransform3D(const vexa::Matrix& m, const vexa::Point& size,
                                          const std::shared_ptr<const entity::SharedPropertyGetter>& view) {
  if (!view) return vexa::Matrix3D::I();
  const Schema::Vector* origin = pooled<Schema::Vector>(*view, kOriginField);
  vexa::Point pivot =
      vexa::Point::Make((origin ? origin->x() : 0.5f) * size.x, (origin ? origin->y() : 0.5f) * size.y);
  vexa::Matrix3D tneg;
  tneg.postTranslate(-pivot.x, -pivot.y, 0);
  vexa::Matrix3D tpos;
  tpos.postTranslate(pivot.x, pivot.y, 0);
  vexa::Point mapped = m.mapXY(pivot.x, pivot.y);
  vexa::Matrix3D tmove;
  tmove.postTranslate(mapped.x - pivot.x, mapped.y - pivot.y, 0);

  vexa::Matrix3D perspective;
  uint32_t depthWord = 0;
  float depth = view->getInto(kDepthField, depthWord) ? wordFloat(depthWord) : 0.0f;
  if (const Schema::Perspective* p = pooled<Schema::Perspective>(*view, kPerspectiveField)) {
    uint32_t mode = p->field2();
    float distance = float(p->field1());
    if (mode == 1 && distance != 0) {
      perspective.setRowColumn(3, 2, -1 / distance);
      depth = std::min(0.99f * distance, depth);
    }
  }
  vexa::Matrix3D linear;
  linear.setRow(0, {m.getScaleX(), m.getSkewX(), 0, 0});
  linear.setRow(1, {m.getSkewY(), m.getScaleY(), 0, 0});
  linear.setRow(2, {0, 0, 1, 0});
  linear.setRow(
      3, {m.get(vexa::Matrix::kMPersp0), m.get(vexa::Matrix::kMPersp1), 0, m.get(vexa::Matrix::kMPersp2)});
  if (const Schema::Posture* posture = pooled<Schema::Posture>(*view, kPostureField)) {
    linear.preRotate(1, 0, 0, posture->field1());
    linear.preRotate(0, 1, 0, posture->field2());
  }
  linear.postTranslate(0, 0, depth);
  vexa::Matrix3D result;
  result.setConcat(tpos, tmove);
  result.setConcat(result, perspective);
  result.setConcat(result, linear);
  result.setConcat(result, tneg);
  return result;
}

}  // namespace geometry

namespace foundation {

std::shared_ptr<Transform3DRegistry> Transform3DRegistry::instance() {
  static auto* registry = new std::shared_ptr<Transform3DRegistry>(std::make_shared<Transform3DRegistry>());
  return *registry;
}

void Transform3DRegistry::trackNode(const entity::NodeIdPtr& id) {
  std::lock_guard lock(mutex_);
  tracked_.insert(id);
}
void Transform3DRegistry::untrackNode(const entity::NodeIdPtr& id) {
  std::lock_guard lock(mutex_);
  tracked_.erase(id);
}
bool Transform3DRegistry::isTracked(const entity::NodeIdPtr& id) const {
  std::lock_guard lock(mutex_);
  return tracked_.count(id) != 0;
}
void Transform3DRegistry::setDepthPreserving(const entity::NodeIdPtr& id, bool keep) {
  std::lock_guard lock(mutex_);
  if (keep) {
    depthPreserving_.insert(id);
  } else {
    depthPreserving_.erase(id);
  }
}
bool Transform3DRegistry::isDepthPreserving(const entity::NodeIdPtr& id) const {
  std::lock_guard lock(mutex_);
  return depthPreserving_.count(id) != 0;
}

}  // namespace foundation
