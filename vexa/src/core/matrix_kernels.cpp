// Compiled once per highway target through foreach_target.h; the code between the
// HWY_BEFORE_NAMESPACE markers is instantiated for each target.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vexa/src/core/matrix_kernels.cpp"
#include "vexa/src/core/matrix_kernels.h"

#include <algorithm>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vexa {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One lane per vector gains nothing: the portable reference is this target's code.
void TransPointsImpl(const float* m, Point* dst, const Point* src, int count) {
  kernels::scalar::TransPoints(m, dst, src, count);
}
void ScalePointsImpl(const float* m, Point* dst, const Point* src, int count) {
  kernels::scalar::ScalePoints(m, dst, src, count);
}
void AffinePointsImpl(const float* m, Point* dst, const Point* src, int count) {
  kernels::scalar::AffinePoints(m, dst, src, count);
}
void PerspPointsImpl(const float* m, Point* dst, const Point* src, int count) {
  kernels::scalar::PerspPoints(m, dst, src, count);
}
#else
// Points are interleaved (x, y) pairs, so every vector holds N/2 points and per-lane constants
// alternate between the x and the y coefficient.
HWY_INLINE hn::Vec<hn::ScalableTag<float> > Pair(float forX, float forY) {
  const hn::ScalableTag<float> d;
  alignas(16) const float pair[4] = {forX, forY, forX, forY};
  return hn::LoadDup128(d, pair);
}

// Maps whole vectors of the interleaved floats with `step` and the points left over with the
// portable reference `tail`, which computes the same formulas.
template <typename Step>
HWY_INLINE void ForEachVector(const float* m, Point* dst, const Point* src, int count, const Step& step,
                              void (*tail)(const float*, Point*, const Point*, int)) {
  const hn::ScalableTag<float> d;
  const size_t lanes = hn::Lanes(d);
  const size_t floats = static_cast<size_t>(count) * 2;
  const float* in = &src->x;
  float* out = &dst->x;
  size_t i = 0;
  for (; i + lanes <= floats; i += lanes) {
    hn::StoreU(step(hn::LoadU(d, in + i)), d, out + i);
  }
  tail(m, dst + i / 2, src + i / 2, count - static_cast<int>(i / 2));
}

void TransPointsImpl(const float* m, Point* dst, const Point* src, int count) {
  const auto trans = Pair(m[2], m[5]);
  ForEachVector(
      m, dst, src, count, [&](auto v) HWY_ATTR { return hn::Add(v, trans); }, kernels::scalar::TransPoints);
}

void ScalePointsImpl(const float* m, Point* dst, const Point* src, int count) {
  const auto scale = Pair(m[0], m[4]);
  const auto trans = Pair(m[2], m[5]);
  ForEachVector(
      m, dst, src, count, [&](auto v) HWY_ATTR { return hn::Add(hn::Mul(v, scale), trans); },
      kernels::scalar::ScalePoints);
}

void AffinePointsImpl(const float* m, Point* dst, const Point* src, int count) {
  const auto direct = Pair(m[0], m[4]);  // x * scaleX, y * scaleY
  const auto cross = Pair(m[1], m[3]);   // y * skewX, x * skewY (on the swapped pair)
  const auto trans = Pair(m[2], m[5]);
  // Even lanes: x*scaleX + y*skewX; odd lanes: y*scaleY + x*skewY. The two products are added
  // before the translation, as in the scalar formula (addition of two terms commutes exactly).
  ForEachVector(
      m, dst, src, count,
      [&](auto v) HWY_ATTR {
        return hn::Add(hn::Add(hn::Mul(v, direct), hn::Mul(hn::Shuffle2301(v), cross)), trans);
      },
      kernels::scalar::AffinePoints);
}

void PerspPointsImpl(const float* m, Point* dst, const Point* src, int count) {
  const hn::ScalableTag<float> d;
  const auto direct = Pair(m[0], m[4]);
  const auto cross = Pair(m[1], m[3]);
  const auto trans = Pair(m[2], m[5]);
  const auto persp = Pair(m[6], m[7]);
  const auto persp2 = hn::Set(d, m[8]);
  const auto zero = hn::Zero(d);
  const auto one = hn::Set(d, 1.0f);
  ForEachVector(
      m, dst, src, count,
      [&](auto v) HWY_ATTR {
        const auto products = hn::Add(hn::Mul(v, direct), hn::Mul(hn::Shuffle2301(v), cross));
        const auto xy = hn::Add(products, trans);
        // W = x*p0 + y*p1 + p2 in both lanes of a point.
        const auto wParts = hn::Mul(v, persp);  // (x*p0, y*p1)
        const auto w = hn::Add(hn::Add(wParts, hn::Shuffle2301(wParts)), persp2);
        const auto r = hn::IfThenElse(hn::Eq(w, zero), zero, hn::Div(one, w));
        return hn::Mul(xy, r);
      },
      kernels::scalar::PerspPoints);
}
#endif

// Nine independent dot products: nothing for the vector units, so every target runs the reference.
void ConcatMatrixImpl(const float* a, const float* b, float* result) {
  kernels::scalar::ConcatMatrix(a, b, result);
}

void MapHomogeneousPointImpl(const float* m, float x, float y, float z, float* result) {
  float X = m[0] * x + m[1] * y + m[2] * z;
  float Y = m[3] * x + m[4] * y + m[5] * z;
  float Z = m[6] * x + m[7] * y + m[8] * z;
  result[0] = X;
  result[1] = Y;
  result[2] = Z;
}

bool PointBoundsImpl(const Point* points, int count, Rect* bounds) {
  float minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
  // Any infinity or NaN turns the product into NaN; finite values keep it 0.
  float accumulator = 0;
  int i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<float> d;
  const size_t lanes = hn::Lanes(d);
  const size_t floats = static_cast<size_t>(count) * 2;
  if (floats >= lanes) {
    const float* in = &points->x;
    auto vmin = hn::LoadU(d, in);
    auto vmax = vmin;
    auto acc = hn::Zero(d);
    size_t f = 0;
    for (; f + lanes <= floats; f += lanes) {
      const auto v = hn::LoadU(d, in + f);
      vmin = hn::Min(vmin, v);
      vmax = hn::Max(vmax, v);
      acc = hn::Mul(acc, v);
    }
    HWY_ALIGN float mins[HWY_MAX_BYTES / sizeof(float)];
    HWY_ALIGN float maxs[HWY_MAX_BYTES / sizeof(float)];
    HWY_ALIGN float accs[HWY_MAX_BYTES / sizeof(float)];
    hn::Store(vmin, d, mins);
    hn::Store(vmax, d, maxs);
    hn::Store(acc, d, accs);
    for (size_t k = 0; k < lanes; k += 2) {
      minX = std::min(minX, mins[k]);
      minY = std::min(minY, mins[k + 1]);
      maxX = std::max(maxX, maxs[k]);
      maxY = std::max(maxY, maxs[k + 1]);
      accumulator *= accs[k];
      accumulator *= accs[k + 1];
    }
    i = static_cast<int>(f / 2);
  }
#endif
  for (; i < count; ++i) {
    float x = points[i].x;
    float y = points[i].y;
    accumulator *= x;
    accumulator *= y;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  if (accumulator != 0) {
    *bounds = Rect::MakeEmpty();
    return false;
  }
  *bounds = Rect::MakeLTRB(minX, minY, maxX, maxY);
  return true;
}

void MapRectImpl(const float* m, uint32_t mask, Rect src, Rect* dst) {
#if HWY_TARGET == HWY_SCALAR
  kernels::scalar::MapRect(m, mask, src, dst);
#else
  if ((mask & 0x0C) == 0) {
    // Translate or scale only: (l, t, r, b) stays in one register, sorted against its swapped halves.
    const hn::FixedTag<float, 4> d;
    alignas(16) const float trans[4] = {m[2], m[5], m[2], m[5]};
    auto v = hn::LoadU(d, &src.left);
    if (mask & 0x02) {
      alignas(16) const float scale[4] = {m[0], m[4], m[0], m[4]};
      v = hn::Mul(v, hn::Load(d, scale));
    }
    v = hn::Add(v, hn::Load(d, trans));
    const auto swapped = hn::Shuffle1032(v);
    hn::StoreU(hn::ConcatLowerLower(d, hn::Max(v, swapped), hn::Min(v, swapped)), d, &dst->left);
    return;
  }
  if ((mask & 0x08) == 0) {
    Point corners[4] = {
        {src.left, src.top}, {src.right, src.top}, {src.right, src.bottom}, {src.left, src.bottom}};
    AffinePointsImpl(m, corners, corners, 4);
    PointBoundsImpl(corners, 4, dst);
    return;
  }
  kernels::scalar::MapRect(m, mask, src, dst);
#endif
}

int64_t TargetImpl() {
  return HWY_TARGET;
}

}  // namespace HWY_NAMESPACE
}  // namespace vexa
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <cmath>

namespace vexa {

HWY_EXPORT(TransPointsImpl);
HWY_EXPORT(ScalePointsImpl);
HWY_EXPORT(AffinePointsImpl);
HWY_EXPORT(PerspPointsImpl);
HWY_EXPORT(ConcatMatrixImpl);
HWY_EXPORT(MapHomogeneousPointImpl);
HWY_EXPORT(PointBoundsImpl);
HWY_EXPORT(MapRectImpl);
HWY_EXPORT(TargetImpl);

namespace kernels {

void TransPoints(const float m[9], Point dst[], const Point src[], int count) {
  if (count > 0) HWY_DYNAMIC_DISPATCH(TransPointsImpl)(m, dst, src, count);
}
void ScalePoints(const float m[9], Point dst[], const Point src[], int count) {
  if (count > 0) HWY_DYNAMIC_DISPATCH(ScalePointsImpl)(m, dst, src, count);
}
void AffinePoints(const float m[9], Point dst[], const Point src[], int count) {
  if (count > 0) HWY_DYNAMIC_DISPATCH(AffinePointsImpl)(m, dst, src, count);
}
void PerspPoints(const float m[9], Point dst[], const Point src[], int count) {
  if (count > 0) HWY_DYNAMIC_DISPATCH(PerspPointsImpl)(m, dst, src, count);
}
void ConcatMatrix(const float a[9], const float b[9], float result[9]) {
  HWY_DYNAMIC_DISPATCH(ConcatMatrixImpl)(a, b, result);
}
void MapHomogeneousPoint(const float m[9], float x, float y, float z, float result[3]) {
  HWY_DYNAMIC_DISPATCH(MapHomogeneousPointImpl)(m, x, y, z, result);
}
bool PointBounds(const Point points[], int count, Rect* bounds) {
  if (count <= 0 || points == nullptr) {
    *bounds = Rect::MakeEmpty();
    return false;
  }
  return HWY_DYNAMIC_DISPATCH(PointBoundsImpl)(points, count, bounds);
}

void MapRect(const float m[9], uint32_t mask, const Rect& src, Rect* dst) {
  HWY_DYNAMIC_DISPATCH(MapRectImpl)(m, mask, src, dst);
}

namespace scalar {

void TransPoints(const float m[9], Point dst[], const Point src[], int count) {
  for (int i = 0; i < count; ++i) dst[i] = {src[i].x + m[2], src[i].y + m[5]};
}
void ScalePoints(const float m[9], Point dst[], const Point src[], int count) {
  for (int i = 0; i < count; ++i) dst[i] = {src[i].x * m[0] + m[2], src[i].y * m[4] + m[5]};
}
void AffinePoints(const float m[9], Point dst[], const Point src[], int count) {
  for (int i = 0; i < count; ++i) {
    float x = src[i].x;
    float y = src[i].y;
    dst[i] = {x * m[0] + y * m[1] + m[2], x * m[3] + y * m[4] + m[5]};
  }
}
void PerspPoints(const float m[9], Point dst[], const Point src[], int count) {
  for (int i = 0; i < count; ++i) {
    float x = src[i].x;
    float y = src[i].y;
    float X = x * m[0] + y * m[1] + m[2];
    float Y = x * m[3] + y * m[4] + m[5];
    float W = x * m[6] + y * m[7] + m[8];
    float r = W == 0 ? 0.0f : 1.0f / W;
    dst[i] = {X * r, Y * r};
  }
}
void ConcatMatrix(const float a[9], const float b[9], float result[9]) {
  float out[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[r * 3 + c] = a[r * 3 + 0] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    }
  }
  for (int k = 0; k < 9; ++k) result[k] = out[k];
}
bool PointBounds(const Point points[], int count, Rect* bounds) {
  if (count <= 0 || points == nullptr) {
    *bounds = Rect::MakeEmpty();
    return false;
  }
  float accumulator = 0;
  float minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
  for (int i = 0; i < count; ++i) {
    accumulator *= points[i].x;
    accumulator *= points[i].y;
    minX = std::min(minX, points[i].x);
    minY = std::min(minY, points[i].y);
    maxX = std::max(maxX, points[i].x);
    maxY = std::max(maxY, points[i].y);
  }
  if (accumulator != 0) {
    *bounds = Rect::MakeEmpty();
    return false;
  }
  *bounds = Rect::MakeLTRB(minX, minY, maxX, maxY);
  return true;
}

void MapRect(const float m[9], uint32_t mask, Rect src, Rect* dst) {
  if ((mask & 0x0E) == 0) {
    float l = src.left + m[2];
    float r = src.right + m[2];
    float t = src.top + m[5];
    float b = src.bottom + m[5];
    *dst = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    return;
  }
  if ((mask & 0x0C) == 0) {
    float l = src.left * m[0] + m[2];
    float r = src.right * m[0] + m[2];
    float t = src.top * m[4] + m[5];
    float b = src.bottom * m[4] + m[5];
    *dst = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    return;
  }
  Point corners[4] = {
      {src.left, src.top}, {src.right, src.top}, {src.right, src.bottom}, {src.left, src.bottom}};
  if ((mask & 0x08) == 0) {
    AffinePoints(m, corners, corners, 4);
    PointBounds(corners, 4, dst);
    return;
  }
  // Homogeneous clipping against the plane W = 2^-14, so that corners behind the viewer
  // contribute where their edges cross into view instead of flipping to the other side.
  constexpr float kMinW = 1.0f / 16384.0f;
  float X[4], Y[4], W[4];
  bool front[4];
  for (int i = 0; i < 4; ++i) {
    float x = corners[i].x;
    float y = corners[i].y;
    X[i] = x * m[0] + y * m[1] + m[2];
    Y[i] = x * m[3] + y * m[4] + m[5];
    W[i] = x * m[6] + y * m[7] + m[8];
    front[i] = W[i] >= kMinW;
  }
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  auto add = [&](float px, float py) {
    minX = std::min(minX, px);
    minY = std::min(minY, py);
    maxX = std::max(maxX, px);
    maxY = std::max(maxY, py);
  };
  // Neighbours along the edges of LT, RT, RB, LB.
  const int neighbours[4][2] = {{1, 3}, {0, 2}, {1, 3}, {0, 2}};
  for (int i = 0; i < 4; ++i) {
    if (front[i]) {
      float inv = 1.0f / W[i];
      add(X[i] * inv, Y[i] * inv);
      continue;
    }
    for (int n : neighbours[i]) {
      if (!front[n]) {
        continue;
      }
      float t = (kMinW - W[i]) / (W[n] - W[i]);
      float px = t * X[n] + (1 - t) * X[i];
      float py = t * Y[n] + (1 - t) * Y[i];
      add(px * 16384.0f, py * 16384.0f);
    }
  }
  *dst = {minX, minY, maxX, maxY};
}

}  // namespace scalar

std::vector<int64_t> AvailableTargets() {
  hwy::SetSupportedTargetsForTest(0);
  return hwy::SupportedAndGeneratedTargets();
}

const char* CurrentTargetName() {
  return hwy::TargetName(HWY_DYNAMIC_DISPATCH(TargetImpl)());
}

void ForceTarget(int64_t target) {
  hwy::SetSupportedTargetsForTest(target);
}

}  // namespace kernels
}  // namespace vexa
#endif  // HWY_ONCE
