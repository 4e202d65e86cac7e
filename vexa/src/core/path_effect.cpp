#include "vexa/src/core/path_effect.h"

#include "pathgeom/path_effect.h"
#include "vexa/src/core/path.h"

namespace vexa {
namespace {

// Dashing and corner rounding keep the path inside its own hull, so bounds never grow.
class GeometryPathEffect final : public PathEffect {
 public:
  explicit GeometryPathEffect(std::shared_ptr<pathgeom::PathEffect> effect) : effect_(std::move(effect)) {}

  bool filterPath(Path* path) const override {
    if (path == nullptr) return false;
    auto& geometry = PathRef::WriteAccess(*path);
    return effect_->filterPath(&geometry, geometry, nullptr, nullptr);
  }
  Rect filterBounds(const Rect& bounds) const override { return bounds; }

 private:
  std::shared_ptr<pathgeom::PathEffect> effect_;
};

}  // namespace

std::shared_ptr<PathEffect> PathEffect::MakeFrom(std::shared_ptr<pathgeom::PathEffect> effect) {
  if (effect == nullptr) return nullptr;
  return std::make_shared<GeometryPathEffect>(std::move(effect));
}

}  // namespace vexa
