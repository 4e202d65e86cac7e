#include "vexa/src/gpu/ft_path.h"

#include "vexa/src/core/saturate.h"

namespace vexa {
namespace {

constexpr int32_t kMoveVerb = 0;
constexpr int32_t kLineVerb = 1;
constexpr int32_t kQuadVerb = 2;
constexpr int32_t kCubicVerb = 4;
constexpr int32_t kCloseVerb = 5;
constexpr char kOnCurve = 1;
constexpr char kQuadControl = 0;
constexpr char kCubicControl = 2;
// FreeType 2.12 counts outline points in a signed short.
constexpr int64_t kMaxOutlinePoints = 32767;

}  // namespace

void FTPath::append(const Point& p, char tag) {
  // Saturated: a path point far outside the 26.6 range (or NaN) must not reach a plain cast.
  points_.push_back({static_cast<FT_Pos>(SaturateToInt32(static_cast<double>(p.x) * 64)),
                     static_cast<FT_Pos>(SaturateToInt32(static_cast<double>(p.y) * 64))});
  tags_.push_back(tag);
}

void FTPath::moveTo(const Point& p) {
  if (!points_.empty()) {
    contourEnds_.push_back(static_cast<int64_t>(points_.size()) - 1);
  }
  verbs_.push_back(kMoveVerb);
  append(p, kOnCurve);
}

void FTPath::lineTo(const Point& p) {
  verbs_.push_back(kLineVerb);
  append(p, kOnCurve);
}

void FTPath::quadTo(const Point& control, const Point& p) {
  verbs_.push_back(kQuadVerb);
  append(control, kQuadControl);
  append(p, kOnCurve);
}

void FTPath::cubicTo(const Point& control1, const Point& control2, const Point& p) {
  verbs_.push_back(kCubicVerb);
  append(control1, kCubicControl);
  append(control2, kCubicControl);
  append(p, kOnCurve);
}

void FTPath::close() {
  if (!verbs_.empty() && verbs_.back() == kCloseVerb) {
    return;
  }
  size_t start = contourEnds_.empty() ? 0 : static_cast<size_t>(contourEnds_.back() + 1);
  if (start >= points_.size()) {
    return;
  }
  const FT_Vector& last = points_.back();
  const FT_Vector first = points_[start];
  if (last.x != first.x || last.y != first.y) {
    verbs_.push_back(kLineVerb);
    points_.push_back(first);
    tags_.push_back(kOnCurve);
  }
  verbs_.push_back(kCloseVerb);
}

std::vector<std::shared_ptr<FTOutline>> FTPath::getOutlines() const {
  std::vector<std::shared_ptr<FTOutline>> outlines;
  if (points_.empty()) {
    return outlines;
  }
  std::vector<int64_t> ends = contourEnds_;
  ends.push_back(static_cast<int64_t>(points_.size()) - 1);
  int64_t first = 0;
  auto current = std::make_shared<FTOutline>();
  auto finish = [&](std::shared_ptr<FTOutline>& outline, int64_t start) {
    outline->outline.n_contours = static_cast<short>(outline->contours.size());
    outline->outline.n_points = static_cast<short>(outline->contours.back() + 1);
    outline->outline.points = const_cast<FT_Vector*>(&points_[static_cast<size_t>(start)]);
    outline->outline.tags = const_cast<char*>(&tags_[static_cast<size_t>(start)]);
    outline->outline.contours = outline->contours.data();
    outline->outline.flags = evenOdd_ ? FT_OUTLINE_EVEN_ODD_FILL : 0;
    outlines.push_back(outline);
  };
  int64_t previousEnd = -1;
  for (int64_t end : ends) {
    if (end - first >= kMaxOutlinePoints) {
      if (current->contours.empty()) {
        return {};
      }
      finish(current, first);
      current = std::make_shared<FTOutline>();
      first = previousEnd + 1;
      if (end - first >= kMaxOutlinePoints) {
        return {};
      }
    }
    current->contours.push_back(static_cast<int16_t>(end - first));
    previousEnd = end;
  }
  if (!current->contours.empty()) {
    finish(current, first);
  }
  return outlines;
}

}  // namespace vexa
