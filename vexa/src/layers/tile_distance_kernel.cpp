// Compiled once per highway target through foreach_target.h; HWY_ONCE guards the dispatcher.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vexa/src/layers/tile_distance_kernel.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "vexa/src/layers/tile_grid.h"

HWY_BEFORE_NAMESPACE();
namespace vexa {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Entries 0 and 1 hold cell a's dx and dy, 2 and 3 cell b's; squared in as few vector steps as
// the target's lane count allows (one on 128-bit and wider targets).
HWY_NOINLINE bool CompareTileDistanceImpl(float px, float py, float tileSize, int32_t ax, int32_t ay,
                                          int32_t bx, int32_t by, bool farthestFirst) {
  const hn::CappedTag<float, 4> d;
  const size_t lanes = hn::Lanes(d);
  HWY_ALIGN const float centres[4] = {
      (static_cast<float>(ax) + 0.5f) * tileSize, (static_cast<float>(ay) + 0.5f) * tileSize,
      (static_cast<float>(bx) + 0.5f) * tileSize, (static_cast<float>(by) + 0.5f) * tileSize};
  HWY_ALIGN const float point[4] = {px, py, px, py};
  HWY_ALIGN float squares[4];
  for (size_t i = 0; i < 4; i += lanes) {
    const auto delta = hn::Sub(hn::Load(d, centres + i), hn::Load(d, point + i));
    hn::Store(hn::Mul(delta, delta), d, squares + i);
  }
  const float da = squares[0] + squares[1];
  const float db = squares[2] + squares[3];
  return farthestFirst ? db < da : db > da;
}

}  // namespace HWY_NAMESPACE
}  // namespace vexa
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vexa {

HWY_EXPORT(CompareTileDistanceImpl);

bool compareTileDistance(float px, float py, float tileSize, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         bool farthestFirst) {
  return HWY_DYNAMIC_DISPATCH(CompareTileDistanceImpl)(px, py, tileSize, ax, ay, bx, by, farthestFirst);
}

}  // namespace vexa
#endif  // HWY_ONCE
