#include "vexa/src/layers/vectors/text_selector.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace vexa {
namespace {

// y of the ease curve (0, 0), (0.5, 0), (0.5, 1), (1, 1) where its x is t.
float SmoothStep(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  float u = t;
  for (int i = 0; i < 8; ++i) {
    const float x = 1.5f * u * (1 - u) + u * u * u;
    const float dx = 1.5f * (1 - 2 * u) + 3 * u * u;
    const float error = x - t;
    if (std::fabs(error) < 1e-6f || std::fabs(dx) < 1e-6f) break;
    u = std::clamp(u - error / dx, 0.0f, 1.0f);
  }
  return 3 * (1 - u) * u * u + u * u * u;
}

// One coordinate of the cubic Bezier p0, p1, p2, p3 at u.
double Bezier(double p0, double p1, double p2, double p3, double u) {
  const double v = 1 - u;
  return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
}

// The parameter in 0..1 where the cubic's coordinate reaches target (the coordinate rises from
// p0 to p3 for the curves used here); bisection in double precision.
double SolveBezier(double p0, double p1, double p2, double p3, double target) {
  double lo = 0;
  double hi = 1;
  const bool rising = p3 >= p0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    const double x = Bezier(p0, p1, p2, p3, mid);
    if ((x < target) == rising) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2;
}

size_t SeedZeroGlyph(size_t n) {
  if (n <= 2) return 0;
  if (n <= 4) return 2;
  if (n == 5) return 4;
  if (n <= 20) return 5;
  if (n <= 69) return 20;
  if (n <= 127) return 69;
  if (n <= 206) return 127;
  if (n <= 10000) return 205;
  return 0;
}

}  // namespace

std::shared_ptr<RangeSelector> RangeSelector::Make() {
  return std::shared_ptr<RangeSelector>(new RangeSelector());
}

void RangeSelector::setRandomOrder(bool random) {
  if (random == randomOrder_) return;
  randomOrder_ = random;
  order_.clear();
  invalidateContent();
}

void RangeSelector::setRandomSeed(uint32_t seed) {
  const auto value = static_cast<uint16_t>(seed & 0xFFFF);
  if (value == randomSeed_) return;
  randomSeed_ = value;
  order_.clear();
  invalidateContent();
}

void RangeSelector::buildOrder(size_t count) {
  std::mt19937 random(randomSeed_);
  std::vector<std::pair<uint32_t, size_t>> draws(count);
  for (size_t k = 0; k < count; ++k) draws[k] = {static_cast<uint32_t>(random()), k};
  std::sort(draws.begin(), draws.end());
  order_.resize(count);
  for (size_t k = 0; k < count; ++k) order_[k] = draws[k].second;
  if (randomSeed_ == 0 && count != 1) {
    const size_t glyph = SeedZeroGlyph(count);
    auto found = std::find(order_.begin(), order_.end(), glyph);
    if (found != order_.end()) std::iter_swap(found, order_.begin());
  }
}

float RangeSelector::value(size_t index, size_t count) {
  if (count == 0) return 0;
  size_t position = index;
  if (randomOrder_) {
    if (order_.size() != count) buildOrder(count);
    position = index < count ? order_[index] : index;
  }
  const float n = static_cast<float>(count);
  float s = start_;
  float e = end_;
  if (unit_ == SelectorUnit::Index) {
    s /= n;
    e /= n;
  }
  s += offset_;
  e += offset_;
  const float lo = s > e ? e : s;
  const float hi = s > e ? s : e;
  const float center = (s + e) / 2;
  const float glyphStart = static_cast<float>(position) / n;
  const float glyphEnd = static_cast<float>(position + 1) / n;
  const float mid = (glyphStart + glyphEnd) / 2;
  float v = 0;
  switch (shape_) {
    case SelectorShape::RampUp:
      v = lo >= mid ? 0 : (mid >= hi ? 1 : (mid - lo) / (hi - lo));
      break;
    case SelectorShape::RampDown:
      v = lo >= mid ? 1 : (mid >= hi ? 0 : (hi - mid) / (hi - lo));
      break;
    case SelectorShape::Round: {
      if (mid >= hi || lo >= mid) break;
      const float r = (hi - lo) / 2;
      v = std::sqrt(r * r - (center - mid) * (center - mid)) / r;
      break;
    }
    case SelectorShape::Smooth: {
      if (mid >= hi || lo >= mid) break;
      const float t = center > mid ? (mid - lo) / (center - lo) : (hi - mid) / (hi - center);
      v = SmoothStep(t);
      break;
    }
    case SelectorShape::Triangle: {
      if (lo >= hi || lo > mid || mid > hi) break;
      const double edge = mid <= center ? lo : hi;
      const double c = center;
      const double p1x = easeIn_ >= 0 ? edge + easeIn_ * (c - edge) : edge;
      const double p1y = easeIn_ >= 0 ? 0 : -easeIn_;
      const double p2x = easeOut_ >= 0 ? c - easeOut_ * (c - edge) : c;
      const double p2y = easeOut_ >= 0 ? 1 : 1 + easeOut_;
      const double u = SolveBezier(edge, p1x, p2x, c, mid);
      v = static_cast<float>(Bezier(0, p1y, p2y, 1, u));
      break;
    }
    default:
      if (lo >= glyphEnd || glyphStart >= hi) break;
      v = (std::min(hi, glyphEnd) - std::max(lo, glyphStart)) / (glyphEnd - glyphStart);
      break;
  }
  return std::clamp(v, 0.0f, 1.0f) * weight();
}

}  // namespace vexa
