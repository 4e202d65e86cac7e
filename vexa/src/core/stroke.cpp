#include "vexa/src/core/stroke.h"

#include <algorithm>
#include <cmath>

#include "pathgeom/stroke.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rrect.h"

namespace vexa {

namespace {

constexpr float kHairlineThreshold = 1.0f / 4096.0f;
constexpr float kSqrt2 = 1.4142135f;

// Extremes of an axis-aligned line; false for a diagonal one.
bool axisAligned(const Point line[2], float* minX, float* minY, float* maxX, float* maxY) {
  if (line[0].x != line[1].x && line[0].y != line[1].y) {
    return false;
  }
  *minX = std::min(line[0].x, line[1].x);
  *maxX = std::max(line[0].x, line[1].x);
  *minY = std::min(line[0].y, line[1].y);
  *maxY = std::max(line[0].y, line[1].y);
  return true;
}

}  // namespace

bool Stroke::applyToPath(Path* path, float resScale) const {
  if (path == nullptr) {
    return false;
  }
  if (isHairline()) {
    return true;
  }
  pathgeom::StrokeRec record(pathgeom::StrokeRec::InitStyle::Fill);
  record.setStrokeStyle(width);
  // Values outside the enumerations (from files or peers) stroke as butt caps and miter joins.
  auto recordCap = cap == LineCap::Round    ? pathgeom::Cap::Round
                   : cap == LineCap::Square ? pathgeom::Cap::Square
                                            : pathgeom::Cap::Butt;
  auto recordJoin = join == LineJoin::Round   ? pathgeom::Join::Round
                    : join == LineJoin::Bevel ? pathgeom::Join::Bevel
                                              : pathgeom::Join::Miter;
  record.setStrokeParams(recordCap, recordJoin, miterLimit);
  record.setResScale(resScale);
  // Other handles of the same record keep the unstroked geometry.
  pathgeom::Path& geometry = path->writable();
  return record.applyToPath(&geometry, geometry);
}

void Stroke::applyToBounds(Rect* bounds, const Matrix* matrix, bool applyMiter) const {
  if (bounds == nullptr) {
    return;
  }
  float radius;
  if (isHairline() || (matrix != nullptr && width * matrix->getMaxScale() < 1)) {
    radius = 0.5f;
  } else {
    radius = width * 0.5f;
  }
  float reach = radius;
  if (applyMiter && join == LineJoin::Miter) {
    reach = std::max(miterLimit * radius, radius);
  }
  if (cap == LineCap::Square) {
    reach = std::max(radius * kSqrt2, reach);
  }
  reach = std::ceil(reach);
  bounds->outset(reach, reach);
}

bool Stroke::isHairline() const {
  return width <= 0 || std::fabs(width) <= kHairlineThreshold;
}

bool Stroke::isHairlineUnder(const Matrix& matrix) const {
  return isHairline() || width * matrix.getMaxScale() < 1;
}

float Stroke::hairlineCoverage(const Matrix& matrix) const {
  if (isHairline()) {
    return 1.0f;
  }
  return std::clamp(width * matrix.getMaxScale(), 0.0f, 1.0f);
}

bool Stroke::lineToRect(const Point line[2], Rect* rect) const {
  if (cap == LineCap::Round || isHairline()) {
    return false;
  }
  float minX, minY, maxX, maxY;
  if (!axisAligned(line, &minX, &minY, &maxX, &maxY)) {
    return false;
  }
  float r = width * 0.5f;
  Rect result;
  if (cap == LineCap::Square) {
    result = Rect::MakeLTRB(minX - r, minY - r, maxX + r, maxY + r);
  } else if (line[0].x != line[1].x) {
    result = Rect::MakeLTRB(minX, minY - r, maxX, maxY + r);
  } else {
    result = Rect::MakeLTRB(minX - r, minY, maxX + r, maxY);
  }
  if (rect != nullptr) {
    *rect = result;
  }
  return true;
}

bool Stroke::lineToRRect(const Point line[2], RRect* rrect) const {
  if (cap != LineCap::Round || isHairline()) {
    return false;
  }
  float minX, minY, maxX, maxY;
  if (!axisAligned(line, &minX, &minY, &maxX, &maxY)) {
    return false;
  }
  if (rrect != nullptr) {
    float r = width * 0.5f;
    rrect->setRectXY(Rect::MakeLTRB(minX - r, minY - r, maxX + r, maxY + r), r, r);
  }
  return true;
}

std::vector<float> AdjustDashIntervals(const std::vector<float>& intervals, const Stroke& stroke) {
  if (stroke.cap != LineCap::Square) {
    return intervals;
  }
  std::vector<float> result;
  float sum = 0;
  for (size_t i = 0; i + 1 < intervals.size(); i += 2) {
    float dash = intervals[i];
    float gap = intervals[i + 1];
    if (gap <= stroke.width) {
      sum += dash + gap;
    } else {
      result.push_back(sum + dash);
      result.push_back(gap);
      sum = 0;
    }
  }
  return result;
}

}  // namespace vexa
