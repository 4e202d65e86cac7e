#include "vexa/src/layers/vectors/repeater.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "vexa/src/layers/vectors/painter.h"

namespace vexa {

std::shared_ptr<Repeater> Repeater::Make() {
  return std::shared_ptr<Repeater>(new Repeater());
}

int Repeater::CopyCount(float copies, size_t sources) {
  if (!std::isfinite(copies) || copies <= 0) return 0;
  const double wanted = std::ceil(static_cast<double>(copies));
  const double byOutputs = static_cast<double>(kMaxOutputs / std::max<size_t>(sources, 1));
  return static_cast<int>(std::min({wanted, static_cast<double>(kMaxCopies), byOutputs}));
}

void Repeater::apply(VectorContext* context) {
  if (context->geometries.empty() && context->painters.empty()) return;
  if (copies_ < 0) return;
  const size_t sourceCount = context->geometries.size() + context->painters.size();
  const int n = CopyCount(copies_, sourceCount);
  if (n == 0) {
    context->geometries.clear();
    context->painters.clear();
    return;
  }
  // Only the last of all ceil(copies) copies fades by the fraction; a capped count has none.
  const bool fadesLast = static_cast<double>(n) == std::ceil(static_cast<double>(copies_));
  auto geometries = std::move(context->geometries);
  auto painters = std::move(context->painters);
  context->geometries.clear();
  context->painters.clear();
  context->geometries.reserve(geometries.size() * static_cast<size_t>(n));
  context->painters.reserve(painters.size() * static_cast<size_t>(n));
  std::unordered_map<const Geometry*, Geometry*> clones;
  clones.reserve(geometries.size());
  const bool below = order_ == RepeaterOrder::BelowOriginal;
  for (int k = 0; k < n; ++k) {
    const int i = below ? n - 1 - k : k;
    const float t = offset_ + static_cast<float>(i);
    Matrix matrix = Matrix::MakeTrans(-anchor_.x, -anchor_.y);
    matrix.postScale(std::pow(scale_.x, t), std::pow(scale_.y, t));
    matrix.postRotate(rotation_ * t);
    matrix.postTranslate(position_.x * t, position_.y * t);
    matrix.postTranslate(anchor_.x, anchor_.y);
    float alpha = startAlpha_ + (endAlpha_ - startAlpha_) * t / static_cast<float>(n);
    if (i == n - 1 && fadesLast) alpha *= copies_ - static_cast<float>(i);
    clones.clear();
    for (const auto& geometry : geometries) {
      auto clone = geometry->clone();
      clone->matrix.postConcat(matrix);
      clones[geometry.get()] = clone.get();
      context->geometries.push_back(std::move(clone));
    }
    for (const auto& painter : painters) {
      auto clone = painter->clone();
      for (auto& captured : clone->geometries) {
        auto found = clones.find(captured);
        if (found != clones.end()) captured = found->second;
      }
      clone->alpha *= alpha;
      context->painters.push_back(std::move(clone));
    }
  }
}

}  // namespace vexa
