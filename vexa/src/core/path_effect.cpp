#include "vexa/src/core/path_effect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pathgeom/contour_measure.h"
#include "pathgeom/path_effect.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/stroke.h"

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

class TrimPathEffect final : public PathEffect {
 public:
  TrimPathEffect(float start, float end) : start_(start), end_(end) {}

  bool filterPath(Path* path) const override {
    if (path == nullptr) return false;
    const pathgeom::Path& source = PathRef::ReadAccess(*path);
    std::vector<std::shared_ptr<pathgeom::ContourMeasure>> contours;
    double total = 0;
    pathgeom::ContourMeasureIter iter(source, false, 1.0f);
    while (auto contour = iter.next()) {
      total += contour->length();
      contours.push_back(std::move(contour));
    }
    pathgeom::Path result;
    const float low = std::min(start_, end_);
    const float high = std::max(start_, end_);
    if (total > 0 && low != high) {
      const float shift = std::floor(low);
      const double from = static_cast<double>(low - shift);
      const double to = static_cast<double>(high - shift);
      // A single closed contour joins the wrapped piece onto the first one.
      const bool join = contours.size() == 1 && contours[0]->isClosed();
      addRange(contours, from * total, std::min(to, 1.0) * total, true, &result);
      if (to > 1) addRange(contours, 0, (to - 1) * total, !join, &result);
      if (start_ > end_) {
        pathgeom::Path reversed;
        reversed.reverseAddPath(result);
        result = std::move(reversed);
      }
    }
    result.setFillType(source.getFillType());
    PathRef::WriteAccess(*path) = std::move(result);
    return true;
  }
  Rect filterBounds(const Rect& bounds) const override { return bounds; }

 private:
  // Appends [from, to] of the contours laid end to end; the first piece continues the path
  // without a move unless startWithMove.
  static void addRange(const std::vector<std::shared_ptr<pathgeom::ContourMeasure>>& contours, double from,
                       double to, bool startWithMove, pathgeom::Path* result) {
    double offset = 0;
    for (const auto& contour : contours) {
      const double length = contour->length();
      const double begin = std::max(from - offset, 0.0);
      const double end = std::min(to - offset, length);
      if (begin < end) {
        contour->getSegment(static_cast<float>(begin), static_cast<float>(end), result, startWithMove);
        startWithMove = true;
      }
      offset += length;
      if (offset >= to) break;
    }
  }

  float start_;
  float end_;
};

}  // namespace

std::shared_ptr<PathEffect> PathEffect::MakeFrom(std::shared_ptr<pathgeom::PathEffect> effect) {
  if (effect == nullptr) return nullptr;
  return std::make_shared<GeometryPathEffect>(std::move(effect));
}

std::shared_ptr<PathEffect> PathEffect::MakeCorner(float radius) {
  return MakeFrom(pathgeom::CornerPathEffect::Make(radius));
}

std::shared_ptr<PathEffect> PathEffect::MakeDash(const float intervals[], int count, float phase) {
  return MakeFrom(pathgeom::DashPathEffect::Make(intervals, count, phase));
}

std::shared_ptr<PathEffect> PathEffect::MakeTrim(float start, float end) {
  if (!std::isfinite(start) || !std::isfinite(end) || end - start >= 1) return nullptr;
  return std::make_shared<TrimPathEffect>(start, end);
}

std::shared_ptr<PathEffect> makeDashEffect(const std::vector<float>& dashes, float offset, bool adaptive,
                                           const Stroke& stroke) {
  (void)adaptive;
  if (dashes.empty()) return nullptr;
  std::vector<float> intervals = dashes;
  if (intervals.size() % 2 != 0) intervals.insert(intervals.end(), dashes.begin(), dashes.end());
  intervals = AdjustDashIntervals(intervals, stroke);
  if (intervals.empty()) return nullptr;
  return PathEffect::MakeDash(intervals.data(), static_cast<int>(intervals.size()), offset);
}

}  // namespace vexa
