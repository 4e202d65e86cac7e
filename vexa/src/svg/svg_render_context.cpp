#include "vexa/src/svg/svg_render_context.h"

#include "pathgeom/path_effect.h"

namespace vexa {

std::shared_ptr<PathEffect> SVGRenderContext::dashEffect() const {
  std::vector<float> intervals = attributes_.dashArray;
  if (intervals.empty()) return nullptr;
  if (intervals.size() % 2 == 1) intervals.insert(intervals.end(), intervals.begin(), intervals.end());
  return PathEffect::MakeFrom(pathgeom::DashPathEffect::Make(
      intervals.data(), static_cast<int>(intervals.size()), attributes_.dashOffset));
}

}  // namespace vexa
