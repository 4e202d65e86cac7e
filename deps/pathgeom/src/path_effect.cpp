#include "pathgeom/path_effect.h"

#include <cmath>

#include "pathgeom/contour_measure.h"

namespace pathgeom {

bool PathEffect::filterPath(Path* dst, const Path& src, StrokeRec* rec, const Rect* cull) const {
  if (!dst) return false;
  StrokeRec hairline(StrokeRec::InitStyle::Hairline);
  if (!rec) rec = &hairline;
  if (dst == &src) {
    // In place: the effect writes a fresh path (fill type Winding) that then replaces src, so
    // a refusal leaves src as it was.
    Path tmp;
    if (!onFilterPath(&tmp, src, rec, cull)) return false;
    *dst = std::move(tmp);
    return true;
  }
  return onFilterPath(dst, src, rec, cull);
}

// ---------------------------------------------------------------- dash

bool DashPathEffect::ValidDashPath(float phase, const float intervals[], int count) {
  if (!intervals || count < 2 || (count & 1) != 0) return false;
  float length = 0;
  for (int i = 0; i < count; ++i) {
    if (intervals[i] < 0) return false;
    length += intervals[i];
  }
  // NaN intervals fail the comparisons above only partly; the sum catches them.
  return length > 0 && std::isfinite(phase) && std::isfinite(length);
}

std::shared_ptr<PathEffect> DashPathEffect::Make(const float intervals[], int count, float phase) {
  if (!ValidDashPath(phase, intervals, count)) return nullptr;
  return std::make_shared<DashPathEffect>(intervals, count, phase);
}

DashPathEffect::DashPathEffect(const float intervals[], int count, float phase)
    : intervals_(intervals, intervals + count) {
  float len = 0;
  for (float v : intervals_) len += v;
  intervalLength_ = len;
  // Bring the phase into [0, len), counting a negative phase back from the end.
  if (phase < 0) {
    phase = -phase;
    if (phase > len) phase = std::fmod(phase, len);
    phase = len - phase;
    if (phase == len) phase = 0;
  } else if (phase >= len) {
    phase = std::fmod(phase, len);
  }
  phase_ = phase;
  // The interval the phase falls in and what remains of it.
  float p = phase;
  for (int i = 0; i < count; ++i) {
    float gap = intervals_[i];
    if (p > gap || (p == gap && gap != 0)) {
      p -= gap;
    } else {
      initialDashIndex_ = i;
      initialDashLength_ = gap - p;
      return;
    }
  }
  // Rounding in the sum can leave the phase past the end: start over.
  initialDashIndex_ = 0;
  initialDashLength_ = intervals_[0];
}

bool DashPathEffect::onFilterPath(Path* dst, const Path& src, StrokeRec* rec, const Rect*) const {
  // Filled geometry is not dashed.
  if (rec &&
      (rec->getStyle() == StrokeRec::Style::Fill || rec->getStyle() == StrokeRec::Style::StrokeAndFill)) {
    return false;
  }
  const int count = static_cast<int>(intervals_.size());
  // Very long paths with short dashes would make enormous output: give up past this many.
  constexpr double kMaxDashCount = 1000000;
  double dashCount = 0;
  ContourMeasureIter iter(src, false, rec ? rec->getResScale() : 1);
  while (auto meas = iter.next()) {
    bool skipFirstSegment = meas->isClosed();
    bool addedSegment = false;
    const float length = meas->length();
    int index = initialDashIndex_;
    dashCount += double(length) * (count >> 1) / intervalLength_;
    if (dashCount > kMaxDashCount) {
      dst->reset();
      return false;
    }
    // Doubles so the walk cannot stall on single-precision rounding.
    double distance = 0;
    double dlen = initialDashLength_;
    while (distance < length) {
      addedSegment = false;
      if ((index & 1) == 0 && !skipFirstSegment) {
        addedSegment = true;
        meas->getSegment(static_cast<float>(distance), static_cast<float>(distance + dlen), dst, true);
      }
      distance += dlen;
      skipFirstSegment = false;
      index += 1;
      if (index == count) index = 0;
      dlen = intervals_[index];
    }
    // On a closed contour the first dash was held back so the last one can run into it.
    if (meas->isClosed() && (initialDashIndex_ & 1) == 0 && initialDashLength_ >= 0) {
      meas->getSegment(0, initialDashLength_, dst, !addedSegment);
    }
  }
  return true;
}

// ---------------------------------------------------------------- corner

std::shared_ptr<PathEffect> CornerPathEffect::Make(float radius) {
  if (!std::isfinite(radius) || !(radius > 0)) return nullptr;
  return std::make_shared<CornerPathEffect>(radius);
}

namespace {

// Step from a toward b of at most radius; false (half the way) when the edge is too short for two.
bool computeStep(Point a, Point b, float radius, Point* step) {
  float dist = distance(a, b);
  *step = b - a;
  if (dist <= radius * 2) {
    *step = *step * 0.5f;
    return false;
  }
  *step = *step * (radius / dist);
  return true;
}

}  // namespace

bool CornerPathEffect::onFilterPath(Path* dst, const Path& src, StrokeRec*, const Rect*) const {
  if (radius_ <= 0) return false;
  PathIter iter(src, false);
  Verb verb, prevVerb = Verb::Done;
  Point pts[4];
  bool closed;
  Point moveTo, lastCorner;
  Point firstStep, step;
  bool prevIsValid = true;
  const int verbsBefore = dst->countVerbs();
  for (;;) {
    verb = iter.next(pts);
    switch (verb) {
      case Verb::Move:
        // Finish the previous open contour.
        if (prevVerb == Verb::Line) dst->lineTo(lastCorner);
        closed = iter.isClosedContour();
        if (closed) {
          moveTo = pts[0];
          prevIsValid = false;
        } else {
          dst->moveTo(pts[0]);
          prevIsValid = true;
        }
        break;
      case Verb::Line: {
        bool drawSegment = computeStep(pts[0], pts[1], radius_, &step);
        if (!prevIsValid) {
          dst->moveTo(moveTo + step);
          prevIsValid = true;
        } else {
          dst->quadTo(pts[0], pts[0] + step);
        }
        if (drawSegment) dst->lineTo(pts[1] - step);
        lastCorner = pts[1];
        prevIsValid = true;
        break;
      }
      case Verb::Quad:
        // Curves are kept as they are.
        if (!prevIsValid) {
          dst->moveTo(pts[0]);
          prevIsValid = true;
        }
        dst->quadTo(pts[1], pts[2]);
        lastCorner = pts[2];
        firstStep = {0, 0};
        break;
      case Verb::Conic:
        if (!prevIsValid) {
          dst->moveTo(pts[0]);
          prevIsValid = true;
        }
        dst->conicTo(pts[1], pts[2], iter.conicWeight());
        lastCorner = pts[2];
        firstStep = {0, 0};
        break;
      case Verb::Cubic:
        if (!prevIsValid) {
          dst->moveTo(pts[0]);
          prevIsValid = true;
        }
        dst->cubicTo(pts[1], pts[2], pts[3]);
        lastCorner = pts[3];
        firstStep = {0, 0};
        break;
      case Verb::Close:
        if (firstStep.x != 0 || firstStep.y != 0) dst->quadTo(lastCorner, lastCorner + firstStep);
        dst->close();
        prevIsValid = false;
        break;
      case Verb::Done:
        // An open contour ends at its last corner (nothing to end for an empty path).
        if (prevIsValid && dst->countVerbs() > verbsBefore) dst->lineTo(lastCorner);
        return true;
      default:
        break;
    }
    if (prevVerb == Verb::Move) firstStep = step;
    prevVerb = verb;
  }
}

}  // namespace pathgeom
