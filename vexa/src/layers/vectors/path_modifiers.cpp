#include "vexa/src/layers/vectors/path_modifiers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vexa/src/core/path_effect.h"
#include "vexa/src/core/path_effect_shape.h"
#include "vexa/src/core/path_measure.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/layers/vectors/painter.h"

namespace vexa {
namespace {

float PathLength(const std::shared_ptr<Shape>& shape) {
  if (shape == nullptr) return 0;
  auto measure = PathMeasure::MakeFrom(shape->getPath());
  float length = 0;
  do {
    length += measure->getLength();
  } while (measure->nextContour());
  return length;
}

PathOp ToPathOp(MergePathOp mode) {
  switch (mode) {
    case MergePathOp::Union:
      return PathOp::Union;
    case MergePathOp::Difference:
      return PathOp::Difference;
    case MergePathOp::Intersect:
      return PathOp::Intersect;
    case MergePathOp::XOR:
      return PathOp::XOR;
    default:
      return PathOp::Append;
  }
}

}  // namespace

std::shared_ptr<TrimPath> TrimPath::Make() {
  return std::shared_ptr<TrimPath>(new TrimPath());
}

void TrimPath::apply(VectorContext* context) {
  if (context->geometries.empty()) return;
  const float start = start_ + offset_ / 360;
  const float end = end_ + offset_ / 360;
  if (trimType_ == TrimPathType::Continuous) {
    applyContinuous(context, start, end);
    return;
  }
  auto effect = PathEffect::MakeTrim(start, end);
  if (effect == nullptr) return;
  for (Geometry* geometry : context->getShapeGeometries()) {
    geometry->shape = PathEffectShape::Make(geometry->shape, effect);
  }
}

void TrimPath::applyContinuous(VectorContext* context, float start, float end) const {
  // Ends that are not finite keep everything, as an effect over them would.
  if (!std::isfinite(start) || !std::isfinite(end)) return;
  auto geometries = context->getShapeGeometries();
  const bool reversed = start > end;
  if (reversed) {
    start = 1 - start;
    end = 1 - end;
    std::reverse(geometries.begin(), geometries.end());
  }
  const float shift = std::floor(start);
  start -= shift;
  end -= shift;
  std::vector<float> lengths;
  lengths.reserve(geometries.size());
  float total = 0;
  for (Geometry* geometry : geometries) {
    lengths.push_back(PathLength(geometry->shape));
    total += lengths.back();
  }
  if (!(total > 0)) return;
  const float a = start * total;
  const float b = end * total;
  const float over = b - total;
  float pos = 0;
  for (size_t i = 0; i < geometries.size(); ++i) {
    Geometry* geometry = geometries[i];
    const float length = lengths[i];
    if (length <= 0) continue;
    const float segmentEnd = pos + length;
    float t0 = 0;
    float t1 = 0;
    bool keep = false;
    if (b <= total) {
      keep = b > pos && segmentEnd > a;
      t0 = std::max(a - pos, 0.0f) / length;
      t1 = std::min(b - pos, length) / length;
    } else {
      const bool first = a < segmentEnd && pos < total;
      const bool second = pos < over && 0 < segmentEnd;
      keep = first || second;
      if (first && second) {
        t0 = std::max(a - pos, 0.0f) / length;
        t1 = std::min(over - pos, length) / length + 1;
      } else if (first) {
        t0 = std::max(a - pos, 0.0f) / length;
        t1 = std::min(total - pos, length) / length;
      } else {
        t0 = 0;
        t1 = std::min(over - pos, length) / length;
      }
    }
    if (keep) {
      auto shape = reversed ? Shape::ApplyReverse(geometry->shape) : geometry->shape;
      geometry->shape = PathEffectShape::Make(std::move(shape), PathEffect::MakeTrim(t0, t1));
    } else {
      geometry->shape = nullptr;
    }
    pos = segmentEnd;
  }
}

std::shared_ptr<RoundCorner> RoundCorner::Make() {
  return std::shared_ptr<RoundCorner>(new RoundCorner());
}

void RoundCorner::setRadius(float radius) {
  if (radius_ == radius) return;
  radius_ = radius;
  effect_ = nullptr;
  invalidateContent();
}

void RoundCorner::apply(VectorContext* context) {
  if (context->geometries.empty()) return;
  if (effect_ == nullptr) effect_ = PathEffect::MakeCorner(radius_);
  if (effect_ == nullptr) return;
  for (Geometry* geometry : context->getShapeGeometries()) {
    geometry->shape = PathEffectShape::Make(geometry->shape, effect_);
  }
}

std::shared_ptr<MergePath> MergePath::Make() {
  return std::shared_ptr<MergePath>(new MergePath());
}

void MergePath::apply(VectorContext* context) {
  if (context->geometries.empty()) return;
  const PathOp op = ToPathOp(mode_);
  std::shared_ptr<Shape> merged;
  for (Geometry* geometry : context->getShapeGeometries()) {
    if (geometry->shape == nullptr) continue;
    merged = Shape::Merge(std::move(merged), Shape::ApplyMatrix(geometry->shape, geometry->matrix), op);
  }
  context->painters.clear();
  context->geometries.clear();
  context->addShape(std::move(merged));
}

}  // namespace vexa
