#include "pathgeom/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "pathgeom/curves.h"

namespace pathgeom {
namespace {

constexpr float kNearlyZero = 1.0f / 4096;
constexpr float kRoot2Over2 = 0.707106781f;

float snapToZero(float v) {
  return std::fabs(v) <= kNearlyZero ? 0 : v;
}

// Walks the points of a rectangle, an oval or a rounded rectangle's contour in a direction.
class PointIterator {
 public:
  PointIterator(const Point* pts, unsigned n, Direction dir, unsigned start)
      : pts_(pts), n_(n), current_(start % n), advance_(dir == Direction::CW ? 1 : n - 1) {}
  Point current() const { return pts_[current_]; }
  Point next() {
    current_ = (current_ + advance_) % n_;
    return pts_[current_];
  }

 private:
  const Point* pts_;
  unsigned n_, current_, advance_;
};

void rectPoints(const Rect& r, Point out[4]) {
  out[0] = {r.left, r.top};
  out[1] = {r.right, r.top};
  out[2] = {r.right, r.bottom};
  out[3] = {r.left, r.bottom};
}

void ovalPoints(const Rect& r, Point out[4]) {
  float cx = r.centerX(), cy = r.centerY();
  out[0] = {cx, r.top};
  out[1] = {r.right, cy};
  out[2] = {cx, r.bottom};
  out[3] = {r.left, cy};
}

void rrectPoints(const RRect& rr, Point out[8]) {
  const Rect& b = rr.rect();
  out[0] = {b.left + rr.radii(RRect::kUpperLeft).x, b.top};
  out[1] = {b.right - rr.radii(RRect::kUpperRight).x, b.top};
  out[2] = {b.right, b.top + rr.radii(RRect::kUpperRight).y};
  out[3] = {b.right, b.bottom - rr.radii(RRect::kLowerRight).y};
  out[4] = {b.right - rr.radii(RRect::kLowerRight).x, b.bottom};
  out[5] = {b.left + rr.radii(RRect::kLowerLeft).x, b.bottom};
  out[6] = {b.left, b.bottom - rr.radii(RRect::kLowerLeft).y};
  out[7] = {b.left, b.top + rr.radii(RRect::kUpperLeft).y};
}

// Keeps the remembered start point and direction of an oval or rounded rectangle correct under a
// matrix that keeps rectangles (rotations by quarter turns, mirrors, scales).
void transformDirAndStart(const Matrix& m, bool isRRect, bool* isCCW, unsigned* start) {
  int inStart = static_cast<int>(*start);
  int rm = 0;
  if (isRRect) {
    rm = inStart & 1;
    inStart /= 2;
  }
  int antiDiag, topNeg, sameSign;
  if (m.get(Matrix::kScaleX) != 0) {
    antiDiag = 0;
    if (m.get(Matrix::kScaleX) > 0) {
      topNeg = 0;
      sameSign = m.get(Matrix::kScaleY) > 0 ? 1 : 0;
    } else {
      topNeg = 2;
      sameSign = m.get(Matrix::kScaleY) > 0 ? 0 : 1;
    }
  } else {
    antiDiag = 1;
    if (m.get(Matrix::kSkewX) > 0) {
      topNeg = 0;
      sameSign = m.get(Matrix::kSkewY) > 0 ? 1 : 0;
    } else {
      topNeg = 2;
      sameSign = m.get(Matrix::kSkewY) > 0 ? 0 : 1;
    }
  }
  if (sameSign != antiDiag) {
    // A rotation: direction kept.
    *start = static_cast<unsigned>((inStart + 4 - (topNeg | antiDiag)) % 4);
    if (isRRect) *start = 2 * *start + rm;
  } else {
    // A mirror: direction reversed.
    *isCCW = !*isCCW;
    *start = static_cast<unsigned>((6 + (topNeg | antiDiag) - inStart) % 4);
    if (isRRect) *start = 2 * *start + (rm ? 0 : 1);
  }
}

}  // namespace

// ---------------------------------------------------------------- storage

bool Path::isFinite() const {
  return areFinite(pts_.data(), pts_.size());
}

Point Path::getPoint(int index) const {
  if (index >= 0 && index < countPoints()) return pts_[index];
  return {0, 0};
}

bool Path::getLastPt(Point* last) const {
  if (pts_.empty()) {
    if (last) *last = {0, 0};
    return false;
  }
  if (last) *last = pts_.back();
  return true;
}

void Path::setLastPt(float x, float y) {
  if (pts_.empty()) {
    moveTo(x, y);
  } else {
    pts_.back() = {x, y};
    dirtyAfterEdit();
  }
}

void Path::reserve(int extraPoints, int extraVerbs) {
  if (extraPoints > 0) pts_.reserve(pts_.size() + extraPoints);
  if (extraVerbs > 0) verbs_.reserve(verbs_.size() + extraVerbs);
}

void Path::reset() {
  *this = Path();
}

void Path::rewind() {
  FillType ft = fillType_;
  reset();
  fillType_ = ft;
}

void Path::swap(Path& other) {
  std::swap(*this, other);
}

void Path::dirtyAfterEdit() {
  convexity_ = Convexity::Unknown;
  firstDirection_ = FirstDirection::Unknown;
  isOval_ = false;
  isRRect_ = false;
}

bool Path::isAxisAligned() const {
  // Over the raw point list, so a step between contours may give a false negative.
  for (size_t i = 1; i < pts_.size(); ++i)
    if (pts_[i - 1].x != pts_[i].x && pts_[i - 1].y != pts_[i].y) return false;
  return true;
}

bool Path::hasOnlyMoveTos() const {
  for (Verb v : verbs_)
    if (v != Verb::Move) return false;
  return true;
}

void Path::setIsOval(bool isOval, bool ccw, unsigned start) {
  isOval_ = isOval;
  isRRect_ = false;
  rrectOrOvalIsCCW_ = ccw;
  rrectOrOvalStart_ = static_cast<uint8_t>(start);
}

void Path::setIsRRect(bool isRRect, bool ccw, unsigned start) {
  isRRect_ = isRRect;
  isOval_ = false;
  rrectOrOvalIsCCW_ = ccw;
  rrectOrOvalStart_ = static_cast<uint8_t>(start);
}

Path& Path::pushVerb(Verb v, const Point* pts, int n, float weight) {
  dirtyAfterEdit();
  verbs_.push_back(v);
  pts_.insert(pts_.end(), pts, pts + n);
  switch (v) {
    case Verb::Line:
      segmentMask_ |= kLineSegmentMask;
      break;
    case Verb::Quad:
      segmentMask_ |= kQuadSegmentMask;
      break;
    case Verb::Conic:
      segmentMask_ |= kConicSegmentMask;
      weights_.push_back(weight);
      break;
    case Verb::Cubic:
      segmentMask_ |= kCubicSegmentMask;
      break;
    default:
      break;
  }
  return *this;
}

void Path::injectMoveToIfNeeded() {
  if (lastMoveToIndex_ < 0) {
    Point p{0, 0};
    if (!verbs_.empty()) p = pts_[~lastMoveToIndex_];
    moveTo(p.x, p.y);
  }
}

// ---------------------------------------------------------------- building

Path& Path::moveTo(float x, float y) {
  lastMoveToIndex_ = countPoints();
  Point p{x, y};
  return pushVerb(Verb::Move, &p, 1);
}

Path& Path::lineTo(float x, float y) {
  injectMoveToIfNeeded();
  Point p{x, y};
  return pushVerb(Verb::Line, &p, 1);
}

Path& Path::rLineTo(float dx, float dy) {
  injectMoveToIfNeeded();
  Point last;
  getLastPt(&last);
  return lineTo(last.x + dx, last.y + dy);
}

Path& Path::quadTo(float x1, float y1, float x2, float y2) {
  injectMoveToIfNeeded();
  Point p[2] = {{x1, y1}, {x2, y2}};
  return pushVerb(Verb::Quad, p, 2);
}

Path& Path::conicTo(float x1, float y1, float x2, float y2, float w) {
  if (!(w > 0)) return lineTo(x2, y2);
  if (!std::isfinite(w)) {
    lineTo(x1, y1);
    return lineTo(x2, y2);
  }
  if (w == 1) return quadTo(x1, y1, x2, y2);
  injectMoveToIfNeeded();
  Point p[2] = {{x1, y1}, {x2, y2}};
  return pushVerb(Verb::Conic, p, 2, w);
}

Path& Path::cubicTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  injectMoveToIfNeeded();
  Point p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
  return pushVerb(Verb::Cubic, p, 3);
}

Path& Path::close() {
  if (!verbs_.empty() && verbs_.back() != Verb::Close) {
    dirtyAfterEdit();
    verbs_.push_back(Verb::Close);
  }
  // The next segment starts a new contour at this contour's start.
  if (lastMoveToIndex_ >= 0) lastMoveToIndex_ = ~lastMoveToIndex_;
  return *this;
}

Path& Path::addRect(const Rect& r, Direction dir, unsigned startIndex) {
  FirstDirection fd = hasOnlyMoveTos() ? static_cast<FirstDirection>(dir) : FirstDirection::Unknown;
  Point pts[4];
  rectPoints(r, pts);
  PointIterator iter(pts, 4, dir, startIndex);
  moveTo(iter.current());
  lineTo(iter.next());
  lineTo(iter.next());
  lineTo(iter.next());
  close();
  firstDirection_ = fd;
  return *this;
}

Path& Path::addOval(const Rect& oval, Direction dir, unsigned startIndex) {
  bool isOval = hasOnlyMoveTos();
  Point ovalPts[4], cornerPts[4];
  ovalPoints(oval, ovalPts);
  rectPoints(oval, cornerPts);
  PointIterator ovalIter(ovalPts, 4, dir, startIndex);
  // The corner iterator runs "behind" the oval points.
  PointIterator rectIter(cornerPts, 4, dir, startIndex + (dir == Direction::CW ? 0 : 1));
  moveTo(ovalIter.current());
  for (int i = 0; i < 4; ++i) {
    Point c = rectIter.next();
    Point e = ovalIter.next();
    conicTo(c, e, kRoot2Over2);
  }
  close();
  firstDirection_ = isOval ? static_cast<FirstDirection>(dir) : FirstDirection::Unknown;
  setIsOval(isOval, dir == Direction::CCW, startIndex % 4);
  return *this;
}

Path& Path::addCircle(float cx, float cy, float radius, Direction dir) {
  if (radius >= 0) addOval(Rect::MakeLTRB(cx - radius, cy - radius, cx + radius, cy + radius), dir);
  return *this;
}

Path& Path::addRRect(const RRect& rr, Direction dir, unsigned startIndex) {
  bool isRRect = hasOnlyMoveTos();
  const Rect& bounds = rr.getBounds();
  if (rr.isRect() || rr.isEmpty()) {
    // Degenerate: the radii points collapse onto the corners.
    return addRect(bounds, dir, (startIndex + 1) / 2);
  }
  if (rr.isOval()) return addOval(bounds, dir, startIndex / 2);

  FirstDirection fd = isRRect ? static_cast<FirstDirection>(dir) : FirstDirection::Unknown;
  // A CW contour starting on an odd index (or CCW on an even one) begins with a corner arc.
  const bool startsWithConic = ((startIndex & 1) == (dir == Direction::CW));
  Point rrPts[8], cornerPts[4];
  rrectPoints(rr, rrPts);
  rectPoints(bounds, cornerPts);
  PointIterator rrIter(rrPts, 8, dir, startIndex);
  const unsigned rectStart = startIndex / 2 + (dir == Direction::CW ? 0 : 1);
  PointIterator rectIter(cornerPts, 4, dir, rectStart);
  moveTo(rrIter.current());
  if (startsWithConic) {
    for (int i = 0; i < 3; ++i) {
      Point c = rectIter.next();
      conicTo(c, rrIter.next(), kRoot2Over2);
      lineTo(rrIter.next());
    }
    Point c = rectIter.next();
    conicTo(c, rrIter.next(), kRoot2Over2);
    // The last edge is drawn by the close.
  } else {
    for (int i = 0; i < 4; ++i) {
      lineTo(rrIter.next());
      Point c = rectIter.next();
      conicTo(c, rrIter.next(), kRoot2Over2);
    }
  }
  close();
  firstDirection_ = fd;
  setIsRRect(isRRect, dir == Direction::CCW, startIndex % 8);
  return *this;
}

Path& Path::addRoundRect(const Rect& r, float rx, float ry, Direction dir) {
  if (rx < 0 || ry < 0) return *this;
  RRect rr;
  rr.setRectXY(r, rx, ry);
  // Starts on the left edge: its lower end (point 6) clockwise, its upper end (point 7) otherwise.
  return addRRect(rr, dir, dir == Direction::CW ? 6 : 7);
}

Path& Path::addPoly(const Point pts[], int count, bool closeIt) {
  if (count <= 0) return *this;
  moveTo(pts[0]);
  for (int i = 1; i < count; ++i) lineTo(pts[i]);
  if (closeIt) close();
  return *this;
}

namespace {

bool arcIsLonePoint(const Rect& oval, float startAngle, float sweepAngle, Point* pt) {
  if (sweepAngle == 0 && (startAngle == 0 || startAngle == 360)) {
    // Keeps moves into and out of ovals.
    *pt = {oval.right, oval.centerY()};
    return true;
  }
  if (oval.width() == 0 && oval.height() == 0) {
    *pt = {oval.right, oval.top};
    return true;
  }
  return false;
}

void anglesToUnitVectors(float startAngle, float sweepAngle, Point* startV, Point* stopV, bool* ccw) {
  float startRad = startAngle * float(std::numbers::pi / 180);
  float stopRad = (startAngle + sweepAngle) * float(std::numbers::pi / 180);
  *startV = {snapToZero(std::cos(startRad)), snapToZero(std::sin(startRad))};
  *stopV = {snapToZero(std::cos(stopRad)), snapToZero(std::sin(stopRad))};
  // A sweep just under a full turn may round to coincident vectors: nudge the stop back.
  if (*startV == *stopV) {
    float sw = std::fabs(sweepAngle);
    if (sw < 360 && sw > 359) {
      float deltaRad = std::copysign(1.0f / 512, sweepAngle);
      for (int guard = 0; guard < 1000 && *startV == *stopV; ++guard) {
        stopRad -= deltaRad;
        *stopV = {snapToZero(std::cos(stopRad)), snapToZero(std::sin(stopRad))};
      }
    }
  }
  *ccw = !(sweepAngle > 0);
}

}  // namespace

Path& Path::arcTo(const Rect& oval, float startAngle, float sweepAngle, bool forceMoveTo) {
  if (oval.width() < 0 || oval.height() < 0) return *this;
  if (!std::isfinite(startAngle) || !std::isfinite(sweepAngle)) return *this;
  startAngle = std::fmod(startAngle, 360.0f);
  if (lastMoveToIndex_ < 0) forceMoveTo = true;
  Point lone;
  if (arcIsLonePoint(oval, startAngle, sweepAngle, &lone)) {
    return forceMoveTo ? moveTo(lone) : lineTo(lone);
  }
  Point startV, stopV;
  bool ccw;
  anglesToUnitVectors(startAngle, sweepAngle, &startV, &stopV, &ccw);
  auto addPt = [&](Point pt) {
    Point last;
    if (forceMoveTo) {
      moveTo(pt);
    } else if (!getLastPt(&last) || std::fabs(last.x - pt.x) > kNearlyZero ||
               std::fabs(last.y - pt.y) > kNearlyZero) {
      lineTo(pt);
    }
  };
  if (startV == stopV) {
    float endAngle = (startAngle + sweepAngle) * float(std::numbers::pi / 180);
    float rx = oval.width() / 2, ry = oval.height() / 2;
    addPt({oval.centerX() + rx * std::cos(endAngle), oval.centerY() + ry * std::sin(endAngle)});
    return *this;
  }
  Matrix m =
      Matrix::MakeAll(oval.width() / 2, 0, oval.centerX(), 0, oval.height() / 2, oval.centerY(), 0, 0, 1);
  Conic conics[5];
  int count = Conic::BuildUnitArc(startV, stopV, ccw, &m, conics);
  if (count) {
    addPt(conics[0].pts[0]);
    for (int i = 0; i < count; ++i) conicTo(conics[i].pts[1], conics[i].pts[2], conics[i].w);
  } else {
    addPt(m.mapPoint(stopV));
  }
  return *this;
}

Path& Path::addArc(const Rect& oval, float startAngle, float sweepAngle) {
  if (oval.isEmpty() || sweepAngle == 0) return *this;
  if (sweepAngle >= 360 || sweepAngle <= -360) {
    // Starting on one of the oval's start points, the arc is the oval.
    float startOver90 = startAngle / 90.f;
    float startOver90I = std::round(startOver90);
    float error = startOver90 - startOver90I;
    if (std::fabs(error) <= kNearlyZero) {
      float startIndex = std::fmod(startOver90I + 1.f, 4.f);
      if (startIndex < 0) startIndex += 4.f;
      return addOval(oval, sweepAngle > 0 ? Direction::CW : Direction::CCW,
                     static_cast<unsigned>(startIndex));
    }
  }
  return arcTo(oval, startAngle, sweepAngle, true);
}

Path& Path::addPath(const Path& srcRef, const Matrix& matrix, AddPathMode mode) {
  if (srcRef.isEmpty()) return *this;
  Path copy;
  const Path* src = &srcRef;
  if (src == this) {
    copy = srcRef;
    src = &copy;
  }
  if (mode == AddPathMode::Append && !matrix.hasPerspective()) {
    int base = countPoints();
    lastMoveToIndex_ =
        src->lastMoveToIndex_ >= 0 ? src->lastMoveToIndex_ + base : src->lastMoveToIndex_ - base;
    dirtyAfterEdit();
    verbs_.insert(verbs_.end(), src->verbs_.begin(), src->verbs_.end());
    size_t old = pts_.size();
    pts_.resize(old + src->pts_.size());
    matrix.mapPoints(pts_.data() + old, src->pts_.data(), src->countPoints());
    weights_.insert(weights_.end(), src->weights_.begin(), src->weights_.end());
    segmentMask_ |= src->segmentMask_;
    return *this;
  }
  RawPathIter iter(*src);
  Point pts[4];
  bool firstVerb = true;
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    Point mapped[3];
    switch (v) {
      case Verb::Move:
        mapped[0] = matrix.mapPoint(pts[0]);
        if (firstVerb && mode == AddPathMode::Extend && !isEmpty()) {
          injectMoveToIfNeeded();
          Point last;
          // No degenerate line onto the point already there.
          if (lastMoveToIndex_ < 0 || !getLastPt(&last) || last != mapped[0]) lineTo(mapped[0]);
        } else {
          moveTo(mapped[0]);
        }
        break;
      case Verb::Line:
        lineTo(matrix.mapPoint(pts[1]));
        break;
      case Verb::Quad:
        quadTo(matrix.mapPoint(pts[1]), matrix.mapPoint(pts[2]));
        break;
      case Verb::Conic:
        conicTo(matrix.mapPoint(pts[1]), matrix.mapPoint(pts[2]),
                Conic::TransformW(pts, iter.conicWeight(), matrix));
        break;
      case Verb::Cubic:
        cubicTo(matrix.mapPoint(pts[1]), matrix.mapPoint(pts[2]), matrix.mapPoint(pts[3]));
        break;
      case Verb::Close:
        close();
        break;
      default:
        break;
    }
    firstVerb = false;
  }
  return *this;
}

Path& Path::reverseAddPath(const Path& srcRef) {
  Path copy;
  const Path* src = &srcRef;
  if (src == this) {
    copy = srcRef;
    src = &copy;
  }
  const Verb* verbsBegin = src->verbs_.data();
  const Verb* verbs = verbsBegin + src->verbs_.size();
  const Point* pts = src->pts_.data() + src->pts_.size();
  const float* weights = src->weights_.data() + src->weights_.size();
  bool needMove = true;
  bool needClose = false;
  while (verbs > verbsBegin) {
    Verb v = *--verbs;
    int n = pointsInVerb(v);
    if (needMove) {
      --pts;
      moveTo(pts->x, pts->y);
      needMove = false;
    }
    pts -= n;
    switch (v) {
      case Verb::Move:
        if (needClose) {
          close();
          needClose = false;
        }
        needMove = true;
        pts += 1;  // revisit this point as the next contour's start
        break;
      case Verb::Line:
        lineTo(pts[0]);
        break;
      case Verb::Quad:
        quadTo(pts[1], pts[0]);
        break;
      case Verb::Conic:
        conicTo(pts[1], pts[0], *--weights);
        break;
      case Verb::Cubic:
        cubicTo(pts[2], pts[1], pts[0]);
        break;
      case Verb::Close:
        needClose = true;
        break;
      default:
        break;
    }
  }
  return *this;
}

namespace {

void subdivideCubicTo(Path* path, const Point pts[4], int level = 2) {
  if (--level >= 0) {
    Point tmp[7];
    chopCubicAt(pts, tmp, 0.5f);
    subdivideCubicTo(path, &tmp[0], level);
    subdivideCubicTo(path, &tmp[3], level);
  } else {
    path->cubicTo(pts[1], pts[2], pts[3]);
  }
}

}  // namespace

void Path::transform(const Matrix& m, Path* dst) const {
  if (!dst) return;
  if (m.isIdentity()) {
    if (dst != this) *dst = *this;
    return;
  }
  if (m.hasPerspective()) {
    // Curves are rebuilt before mapping: quadratics become conics, cubics are subdivided.
    Path tmp;
    tmp.fillType_ = fillType_;
    PathIter iter(*this, false);
    Point pts[4];
    for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
      switch (v) {
        case Verb::Move:
          tmp.moveTo(pts[0]);
          break;
        case Verb::Line:
          tmp.lineTo(pts[1]);
          break;
        case Verb::Quad:
          tmp.conicTo(pts[1], pts[2], Conic::TransformW(pts, 1, m));
          break;
        case Verb::Conic:
          tmp.conicTo(pts[1], pts[2], Conic::TransformW(pts, iter.conicWeight(), m));
          break;
        case Verb::Cubic:
          subdivideCubicTo(&tmp, pts);
          break;
        case Verb::Close:
          tmp.close();
          break;
        default:
          break;
      }
    }
    m.mapPoints(tmp.pts_.data(), tmp.countPoints());
    tmp.dirtyAfterEdit();
    *dst = std::move(tmp);
    return;
  }
  bool keepShape = (isOval_ || isRRect_) && m.rectStaysRect();
  bool wasOval = isOval_, wasRRect = isRRect_;
  bool ccw = rrectOrOvalIsCCW_;
  unsigned start = rrectOrOvalStart_;
  // Rounding can break a convex outline under a general affine map, so convexity is kept only
  // where it cannot change: scales and translations of axis-aligned outlines.
  const bool keepConvex = convexity_ == Convexity::Convex && m.isScaleTranslate() && isAxisAligned();
  FirstDirection fd = firstDirection_;
  if (dst != this) *dst = *this;
  m.mapPoints(dst->pts_.data(), dst->countPoints());
  dst->dirtyAfterEdit();
  if (keepShape) {
    transformDirAndStart(m, wasRRect, &ccw, &start);
    if (wasOval) dst->setIsOval(true, ccw, start);
    if (wasRRect) dst->setIsRRect(true, ccw, start);
  }
  if (keepConvex) dst->convexity_ = Convexity::Convex;
  // A mirror flips the direction.
  float det = m.get(Matrix::kScaleX) * m.get(Matrix::kScaleY) - m.get(Matrix::kSkewX) * m.get(Matrix::kSkewY);
  if (fd != FirstDirection::Unknown && det != 0 && std::isfinite(det)) {
    dst->firstDirection_ =
        det > 0 ? fd : (fd == FirstDirection::CW ? FirstDirection::CCW : FirstDirection::CW);
  }
}

void Path::transform(const Matrix& m) {
  transform(m, this);
}

// ---------------------------------------------------------------- queries

Rect Path::getBounds() const {
  Rect r;
  r.setBounds(pts_.data(), countPoints());
  return r;
}

Rect Path::computeTightBounds() const {
  if (verbs_.empty()) return {};
  if (segmentMask_ == kLineSegmentMask) return getBounds();
  Point first = pts_[0];
  float minX = first.x, minY = first.y, maxX = first.x, maxY = first.y;
  auto add = [&](Point p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  };
  RawPathIter iter(*this);
  Point pts[4];
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    switch (v) {
      case Verb::Move:
        add(pts[0]);
        break;
      case Verb::Line:
        add(pts[1]);
        break;
      case Verb::Quad: {
        add(pts[2]);
        float t;
        if (findQuadExtrema(pts[0].x, pts[1].x, pts[2].x, &t)) add(evalQuadAt(pts, t));
        if (findQuadExtrema(pts[0].y, pts[1].y, pts[2].y, &t)) add(evalQuadAt(pts, t));
        break;
      }
      case Verb::Conic: {
        Conic c(pts, iter.conicWeight());
        add(pts[2]);
        float t;
        if (c.findXExtrema(&t)) add(c.evalAt(t));
        if (c.findYExtrema(&t)) add(c.evalAt(t));
        break;
      }
      case Verb::Cubic: {
        add(pts[3]);
        float ts[2];
        int n = findCubicExtrema(pts[0].x, pts[1].x, pts[2].x, pts[3].x, ts);
        for (int i = 0; i < n; ++i) add(evalCubicAt(pts, ts[i]));
        n = findCubicExtrema(pts[0].y, pts[1].y, pts[2].y, pts[3].y, ts);
        for (int i = 0; i < n; ++i) add(evalCubicAt(pts, ts[i]));
        break;
      }
      default:
        break;
    }
  }
  return {minX, minY, maxX, maxY};
}

bool Path::isLine(Point line[2]) const {
  if (verbs_.size() == 2 && verbs_[0] == Verb::Move && verbs_[1] == Verb::Line) {
    if (line) {
      line[0] = pts_[0];
      line[1] = pts_[1];
    }
    return true;
  }
  return false;
}

bool Path::isOval(Rect* bounds, Direction* dir, unsigned* start) const {
  if (!isOval_) return false;
  if (bounds) *bounds = getBounds();
  getRRectOrOvalDirection(dir, start);
  return true;
}

void Path::getRRectOrOvalDirection(Direction* dir, unsigned* start) const {
  if (dir) *dir = rrectOrOvalIsCCW_ ? Direction::CCW : Direction::CW;
  if (start) *start = rrectOrOvalStart_;
}

RRect Path::rrectFromStorage() const {
  // Corner radii from the contour: every conic spans one corner, from an edge point to the next.
  Rect bounds = getBounds();
  Point radii[4] = {};
  RawPathIter iter(*this);
  Point pts[4];
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    if (v != Verb::Conic) continue;
    Point corner = pts[1];
    float rx = std::max(std::fabs(pts[0].x - corner.x), std::fabs(pts[2].x - corner.x));
    float ry = std::max(std::fabs(pts[0].y - corner.y), std::fabs(pts[2].y - corner.y));
    int idx;
    bool left = corner.x == bounds.left, top = corner.y == bounds.top;
    idx = top ? (left ? RRect::kUpperLeft : RRect::kUpperRight)
              : (left ? RRect::kLowerLeft : RRect::kLowerRight);
    radii[idx] = {rx, ry};
  }
  RRect rr;
  rr.setRectRadii(bounds, radii);
  return rr;
}

bool Path::isRRect(RRect* rrect, Direction* dir, unsigned* start) const {
  if (!isRRect_) return false;
  if (rrect) *rrect = rrectFromStorage();
  getRRectOrOvalDirection(dir, start);
  return true;
}

bool Path::isRect(Rect* rect, bool* isClosed, Direction* dir) const {
  // One contour of axis-aligned lines after any leading moves; trailing moves are allowed.
  size_t vi = 0, pi = 0;
  const size_t nv = verbs_.size();
  if (nv == 0) return false;
  while (vi < nv && verbs_[vi] == Verb::Move) {
    ++vi;
    ++pi;
  }
  if (vi == 0 || vi == nv) return false;
  std::vector<Point> poly;
  poly.push_back(pts_[pi - 1]);
  bool closed = false;
  for (; vi < nv; ++vi) {
    Verb v = verbs_[vi];
    if (v == Verb::Line) {
      poly.push_back(pts_[pi++]);
    } else if (v == Verb::Close) {
      closed = true;
      ++vi;
      break;
    } else if (v == Verb::Move) {
      break;
    } else {
      return false;
    }
  }
  // Only moves may follow.
  for (; vi < nv; ++vi)
    if (verbs_[vi] != Verb::Move) return false;
  // Direction runs around the closed loop (the closing edge included).
  auto dirOf = [](Point a, Point b) -> int {
    if (a == b) return -1;
    if (a.y == b.y) return b.x > a.x ? 0 : 2;  // right, left
    if (a.x == b.x) return b.y > a.y ? 1 : 3;  // down, up
    return -2;
  };
  for (const Point& p : poly)
    if (!p.isFinite()) return false;
  std::vector<int> runs;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    int d = dirOf(poly[i], poly[(i + 1) % n]);
    if (d == -2) return false;
    if (d == -1) continue;
    if (!runs.empty() && runs.back() == d) continue;
    runs.push_back(d);
  }
  if (runs.size() > 1 && runs.front() == runs.back()) runs.pop_back();
  if (runs.size() != 4) return false;
  int turn = (runs[1] - runs[0] + 4) % 4;
  if (turn != 1 && turn != 3) return false;
  for (int i = 0; i < 4; ++i)
    if ((runs[(i + 1) % 4] - runs[i] + 4) % 4 != turn) return false;
  // The loop must return to its start along the last run: count the direction changes along
  // the unwrapped sequence so a spiral that does not close is rejected.
  int changes = 0;
  int prev = -1;
  for (size_t i = 0; i < n; ++i) {
    int d = dirOf(poly[i], poly[(i + 1) % n]);
    if (d < 0) continue;
    if (prev >= 0 && d != prev) ++changes;
    prev = d;
  }
  if (changes > 4) return false;
  Rect r;
  r.setBounds(poly.data(), static_cast<int>(n));
  // Every vertex must lie on the rectangle's outline.
  for (const Point& p : poly)
    if (p.x != r.left && p.x != r.right && p.y != r.top && p.y != r.bottom) return false;
  if (rect) *rect = r;
  if (isClosed) *isClosed = closed;
  if (dir) *dir = turn == 1 ? Direction::CW : Direction::CCW;
  return true;
}

namespace {

// Tracks the turning of a contour's point sequence for the convexity test.
class Convexicator {
 public:
  void setMovePt(Point p) {
    firstPt_ = lastPt_ = p;
    expectedDir_ = kInvalid;
  }
  bool addPt(Point pt) {
    if (lastPt_ == pt) return true;
    if (firstPt_ == lastPt_ && expectedDir_ == kInvalid && lastVec_.isZero()) {
      lastVec_ = pt - lastPt_;
      firstVec_ = lastVec_;
    } else if (!addVec(pt - lastPt_)) {
      return false;
    }
    lastPt_ = pt;
    return true;
  }
  bool close() { return addPt(firstPt_) && addVec(firstVec_); }
  FirstDirection firstDirection() const { return firstDirection_; }
  int reversals() const { return reversals_; }

 private:
  enum DirChange { kUnknown, kLeft, kRight, kStraight, kBackwards, kInvalid };

  DirChange directionChange(Point cur) const {
    float c = cross(lastVec_, cur);
    if (!std::isfinite(c)) return kUnknown;
    if (c == 0) return dot(lastVec_, cur) < 0 ? kBackwards : kStraight;
    return c > 0 ? kRight : kLeft;
  }
  bool addVec(Point cur) {
    DirChange d = directionChange(cur);
    switch (d) {
      case kLeft:
      case kRight:
        if (expectedDir_ == kInvalid) {
          expectedDir_ = d;
          firstDirection_ = d == kRight ? FirstDirection::CW : FirstDirection::CCW;
        } else if (d != expectedDir_) {
          firstDirection_ = FirstDirection::Unknown;
          return false;
        }
        lastVec_ = cur;
        break;
      case kStraight:
        break;
      case kBackwards:
        // A contour may double back on itself twice (a line there and back).
        lastVec_ = cur;
        return ++reversals_ < 3;
      default:
        return false;
    }
    return true;
  }

  Point firstPt_, lastPt_, firstVec_, lastVec_;
  DirChange expectedDir_ = kInvalid;
  FirstDirection firstDirection_ = FirstDirection::Unknown;
  int reversals_ = 0;
};

// Quick rejection: a convex contour changes the sign of dx and of dy at most three times each.
bool mayBeConvexBySign(const Point* points, int count) {
  if (count <= 3) return true;
  const Point* last = points + count;
  Point curr = *points++;
  Point first = curr;
  int dxes = 0, dyes = 0, lastSx = 2, lastSy = 2;
  for (int outer = 0; outer < 2; ++outer) {
    while (points != last) {
      Point vec = *points - curr;
      if (!vec.isZero()) {
        if (!vec.isFinite()) return false;
        int sx = vec.x < 0 ? 1 : 0;
        int sy = vec.y < 0 ? 1 : 0;
        dxes += (sx != lastSx);
        dyes += (sy != lastSy);
        if (dxes > 3 || dyes > 3) return false;
        lastSx = sx;
        lastSy = sy;
      }
      curr = *points++;
      if (outer) break;
    }
    points = &first;
  }
  return true;
}

}  // namespace

Convexity Path::getConvexity() const {
  if (convexity_ != Convexity::Unknown) return convexity_;
  auto setComputed = [this](Convexity c) {
    convexity_ = c;
    return c;
  };
  if (!isFinite()) return setComputed(Convexity::Concave);
  int pointCount = countPoints();
  int leadingMoves = 0;
  while (leadingMoves < countVerbs() && verbs_[leadingMoves] == Verb::Move) ++leadingMoves;
  int skipCount = leadingMoves - 1;
  if (lastMoveToIndex_ >= 0) {
    if (lastMoveToIndex_ == pointCount - 1) {
      // Trailing moves do not count.
      int vi = countVerbs() - 1;
      while (vi > 0 && verbs_[vi - 1] == Verb::Move) {
        --vi;
        --pointCount;
      }
    } else if (lastMoveToIndex_ != skipCount) {
      return setComputed(Convexity::Concave);
    }
  }
  const Point* points = pts_.data();
  if (skipCount > 0) {
    points += skipCount;
    pointCount -= skipCount;
  }
  if (!mayBeConvexBySign(points, pointCount)) return setComputed(Convexity::Concave);

  int contourCount = 0;
  bool needsClose = false;
  Convexicator state;
  RawPathIter iter(*this);
  Point pts[4];
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    if (contourCount == 0) {
      if (v == Verb::Move) {
        state.setMovePt(pts[0]);
      } else {
        contourCount++;
        needsClose = true;
      }
    }
    if (contourCount == 1) {
      if (v == Verb::Close || v == Verb::Move) {
        if (!state.close()) return setComputed(Convexity::Concave);
        needsClose = false;
        contourCount++;
      } else {
        int count = pointsInVerb(v);
        for (int i = 1; i <= count; ++i)
          if (!state.addPt(pts[i])) return setComputed(Convexity::Concave);
      }
    } else if (contourCount > 1) {
      if (v != Verb::Move) return setComputed(Convexity::Concave);
    }
  }
  if (needsClose && !state.close()) return setComputed(Convexity::Concave);
  if (firstDirection_ == FirstDirection::Unknown) {
    if (state.firstDirection() == FirstDirection::Unknown && !getBounds().isEmpty()) {
      return setComputed(state.reversals() < 3 ? Convexity::Convex : Convexity::Concave);
    }
    firstDirection_ = state.firstDirection();
  }
  return setComputed(Convexity::Convex);
}

FirstDirection Path::getFirstDirection() const {
  if (firstDirection_ != FirstDirection::Unknown) return firstDirection_;
  if (convexity_ == Convexity::Unknown) getConvexity();
  if (firstDirection_ != FirstDirection::Unknown) return firstDirection_;
  // Signed area of each contour's control polygon; the first with area decides.
  RawPathIter iter(*this);
  Point pts[4];
  double area = 0;
  Point start, last;
  bool open = false;
  auto finish = [&]() -> bool {
    if (!open) return false;
    area += double(last.x) * start.y - double(start.x) * last.y;
    open = false;
    if (area != 0 && std::isfinite(area)) {
      firstDirection_ = area > 0 ? FirstDirection::CW : FirstDirection::CCW;
      return true;
    }
    area = 0;
    return false;
  };
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    if (v == Verb::Move) {
      if (finish()) return firstDirection_;
      start = last = pts[0];
      open = true;
      continue;
    }
    if (v == Verb::Close) {
      if (finish()) return firstDirection_;
      continue;
    }
    if (!open) {
      start = last = pts[0];
      open = true;
    }
    int n = pointsInVerb(v);
    for (int i = 1; i <= n; ++i) {
      area += double(last.x) * pts[i].y - double(pts[i].x) * last.y;
      last = pts[i];
    }
  }
  finish();
  return firstDirection_;
}

namespace {

// Winding contribution of a y-monotonic piece from a to b whose point at the query's y has x
// coordinate xAtY: the rules of a straight edge, with the ends' own rules.
int windingMonotonic(Point a, Point b, float x, float y, float xAtY, int* onCurveCount) {
  float y0 = a.y, y1 = b.y;
  int dir = 1;
  if (y0 > y1) {
    std::swap(y0, y1);
    dir = -1;
  }
  if (y < y0 || y > y1) return 0;
  if (a.y == b.y) {
    // A horizontal piece touches the point only when x lies on it (end excluded).
    if (((a.x - x) * (b.x - x) <= 0) && x != b.x) *onCurveCount += 1;
    return 0;
  }
  if (x == a.x && y == a.y) {
    *onCurveCount += 1;
    return 0;
  }
  if (y == y1) return 0;
  if (xAtY == x) {
    if (x != b.x || y != b.y) *onCurveCount += 1;
    return 0;
  }
  // Pieces passing to the left of the point count (a ray cast toward -x).
  return xAtY < x ? dir : 0;
}

int windingLine(const Point pts[2], float x, float y, int* onCurveCount) {
  float x0 = pts[0].x, y0 = pts[0].y, x1 = pts[1].x, y1 = pts[1].y;
  float dy = y1 - y0;
  int dir = 1;
  if (y0 > y1) {
    std::swap(y0, y1);
    dir = -1;
  }
  if (y < y0 || y > y1) return 0;
  bool onCurve = pts[0].y == pts[1].y ? (((pts[0].x - x) * (pts[1].x - x) <= 0) && x != pts[1].x)
                                      : (x == pts[0].x && y == pts[0].y);
  if (onCurve) {
    *onCurveCount += 1;
    return 0;
  }
  if (y == y1) return 0;
  float c = (x1 - x0) * (y - pts[0].y) - dy * (x - x0);
  if (c == 0) {
    // On the line, away from its end point.
    if (x != x1 || y != pts[1].y) *onCurveCount += 1;
    dir = 0;
  } else if ((c > 0 ? 1 : -1) == dir) {
    dir = 0;
  }
  return dir;
}

template <typename EvalFn>
int windingMonotonicCurve(Point a, Point b, float t0, float t1, EvalFn eval, float x, float y, int* onCurve) {
  float ylo = std::min(a.y, b.y), yhi = std::max(a.y, b.y);
  if (y < ylo || y > yhi) return 0;
  float xAtY;
  if (a.y == b.y) {
    xAtY = a.x;
  } else {
    // Bisection on the monotonic y.
    float lo = t0, hi = t1;
    bool increasing = b.y > a.y;
    for (int i = 0; i < 40; ++i) {
      float mid = (lo + hi) * 0.5f;
      float my = eval(mid).y;
      if ((my < y) == increasing)
        lo = mid;
      else
        hi = mid;
    }
    xAtY = eval((lo + hi) * 0.5f).x;
  }
  return windingMonotonic(a, b, x, y, xAtY, onCurve);
}

// Tangents of the segment at the points where it passes through (x, y).
void appendTangentsAt(Verb v, const Point pts[4], float weight, float x, float y, std::vector<Point>* out) {
  auto between = [](float a, float b, float c) { return (a - b) * (c - b) <= 0; };
  auto nearlyEqual = [](float a, float b) { return std::fabs(a - b) <= kNearlyZero; };
  switch (v) {
    case Verb::Line: {
      if (!between(pts[0].y, y, pts[1].y) || !between(pts[0].x, x, pts[1].x)) return;
      float dx = pts[1].x - pts[0].x, dy = pts[1].y - pts[0].y;
      if (!nearlyEqual((x - pts[0].x) * dy, dx * (y - pts[0].y))) return;
      out->push_back({dx, dy});
      return;
    }
    case Verb::Quad:
    case Verb::Conic:
    case Verb::Cubic: {
      const int n = v == Verb::Cubic ? 4 : 3;
      float minY = pts[0].y, maxY = pts[0].y;
      for (int i = 1; i < n; ++i) {
        minY = std::min(minY, pts[i].y);
        maxY = std::max(maxY, pts[i].y);
      }
      if (y < minY || y > maxY) return;
      Conic conic(pts, weight);
      auto eval = [&](float t) {
        return v == Verb::Quad    ? evalQuadAt(pts, t)
               : v == Verb::Conic ? conic.evalAt(t)
                                  : evalCubicAt(pts, t);
      };
      auto tangentAt = [&](float t) {
        Point tan;
        if (v == Verb::Quad)
          evalQuadAt(pts, t, nullptr, &tan);
        else if (v == Verb::Conic)
          tan = conic.evalTangentAt(t);
        else
          evalCubicAt(pts, t, nullptr, &tan, nullptr);
        return tan;
      };
      // Split at the y extrema into monotonic pieces and find y by bisection in each.
      float ts[4] = {0, 0, 0, 0};
      int count = 1;
      float ex[2];
      int m = v == Verb::Quad    ? findQuadExtrema(pts[0].y, pts[1].y, pts[2].y, ex)
              : v == Verb::Conic ? conic.findYExtrema(ex)
                                 : findCubicExtrema(pts[0].y, pts[1].y, pts[2].y, pts[3].y, ex);
      for (int i = 0; i < m; ++i) ts[count++] = ex[i];
      ts[count++] = 1;
      for (int i = 0; i + 1 < count; ++i) {
        float lo = ts[i], hi = ts[i + 1];
        float ylo = eval(lo).y, yhi = eval(hi).y;
        if (!between(ylo, y, yhi)) continue;
        bool increasing = yhi > ylo;
        for (int k = 0; k < 40; ++k) {
          float mid = (lo + hi) * 0.5f;
          if ((eval(mid).y < y) == increasing)
            lo = mid;
          else
            hi = mid;
        }
        float t = (lo + hi) * 0.5f;
        if (nearlyEqual(eval(t).x, x)) out->push_back(tangentAt(t));
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

bool Path::contains(float x, float y) const {
  bool inverse = isInverseFillType();
  if (isEmpty()) return inverse;
  Rect b = getBounds();
  if (!(x >= b.left && x <= b.right && y >= b.top && y <= b.bottom)) return inverse;
  PathIter iter(*this, true);
  Point pts[4];
  int w = 0;
  int onCurve = 0;
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    switch (v) {
      case Verb::Line:
        w += windingLine(pts, x, y, &onCurve);
        break;
      case Verb::Quad: {
        float ts[3] = {0, 0, 1};
        int n = 1;
        float t;
        if (findQuadExtrema(pts[0].y, pts[1].y, pts[2].y, &t)) ts[n++] = t;
        ts[n++] = 1;
        auto eval = [&](float tt) { return evalQuadAt(pts, tt); };
        for (int i = 0; i + 1 < n; ++i)
          w += windingMonotonicCurve(eval(ts[i]), eval(ts[i + 1]), ts[i], ts[i + 1], eval, x, y, &onCurve);
        break;
      }
      case Verb::Conic: {
        Conic c(pts, iter.conicWeight());
        float ts[3] = {0, 0, 1};
        int n = 1;
        float t;
        if (c.findYExtrema(&t)) ts[n++] = t;
        ts[n++] = 1;
        auto eval = [&](float tt) { return tt == 0 ? pts[0] : tt == 1 ? pts[2] : c.evalAt(tt); };
        for (int i = 0; i + 1 < n; ++i)
          w += windingMonotonicCurve(eval(ts[i]), eval(ts[i + 1]), ts[i], ts[i + 1], eval, x, y, &onCurve);
        break;
      }
      case Verb::Cubic: {
        float ts[4];
        int n = 0;
        ts[n++] = 0;
        float ex[2];
        int m = findCubicExtrema(pts[0].y, pts[1].y, pts[2].y, pts[3].y, ex);
        for (int i = 0; i < m; ++i) ts[n++] = ex[i];
        ts[n++] = 1;
        auto eval = [&](float tt) { return tt == 0 ? pts[0] : tt == 1 ? pts[3] : evalCubicAt(pts, tt); };
        for (int i = 0; i + 1 < n; ++i)
          w += windingMonotonicCurve(eval(ts[i]), eval(ts[i + 1]), ts[i], ts[i + 1], eval, x, y, &onCurve);
        break;
      }
      default:
        break;
    }
  }
  bool evenOdd = isEvenOdd(fillType_);
  if (evenOdd) w &= 1;
  if (w) return !inverse;
  // On the outline: one crossing curve, or an odd number, puts the point inside; under even-odd
  // an even number does not.
  if (onCurve <= 1) return (onCurve != 0) != inverse;
  if ((onCurve & 1) || evenOdd) return ((onCurve & 1) != 0) != inverse;
  // An even number of curves through the point under non-zero winding: pairs running back along
  // each other (a zero-width slit) cancel; any tangent left over means the point is on a real edge.
  std::vector<Point> tangents;
  PathIter again(*this, true);
  for (Verb v; (v = again.next(pts)) != Verb::Done;) {
    size_t oldCount = tangents.size();
    appendTangentsAt(v, pts, again.conicWeight(), x, y, &tangents);
    if (tangents.size() == oldCount) continue;
    size_t last = tangents.size() - 1;
    const Point tangent = tangents[last];
    if (std::fabs(tangent.lengthSquared()) <= kNearlyZero) {
      tangents.pop_back();
      continue;
    }
    for (size_t index = 0; index < last; ++index) {
      const Point test = tangents[index];
      auto sign = [](float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
      if (std::fabs(cross(test, tangent)) <= kNearlyZero && sign(tangent.x * test.x) <= 0 &&
          sign(tangent.y * test.y) <= 0) {
        tangents.pop_back();
        tangents[index] = tangents.back();
        tangents.pop_back();
        break;
      }
    }
  }
  return !tangents.empty() != inverse;
}

bool Path::conservativelyContainsRect(const Rect& r) const {
  // Only convex paths with a known direction: then the rectangle is inside when every corner is
  // on the inner side of every edge.
  if (getConvexity() != Convexity::Convex) return false;
  FirstDirection dir = getFirstDirection();
  if (dir == FirstDirection::Unknown) return false;
  if (isInverseFillType() || r.isEmpty()) return false;
  Point corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  const float sign = dir == FirstDirection::CW ? 1.f : -1.f;
  RawPathIter iter(*this);
  Point pts[4];
  Point first;
  bool any = false;
  auto checkEdge = [&](Point a, Point b) {
    Point e = b - a;
    if (e.isZero()) return true;
    for (const Point& c : corners)
      if (cross(e, c - a) * sign < 0) return false;
    return true;
  };
  Point last;
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    switch (v) {
      case Verb::Move:
        first = last = pts[0];
        break;
      case Verb::Close:
        break;
      default: {
        // Against the chord: a convex outline's curves bulge outward of their chords,
        // so the chord test is conservative.
        int n = pointsInVerb(v);
        if (!checkEdge(last, pts[n])) return false;
        last = pts[n];
        any = true;
        break;
      }
    }
  }
  if (!any) return false;
  if (!checkEdge(last, first)) return false;
  return true;
}

bool Path::operator==(const Path& o) const {
  // Stored values are compared bit for bit, so a copy equals its source even with NaN points.
  auto sameBits = [](const auto& a, const auto& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
  };
  return fillType_ == o.fillType_ && verbs_ == o.verbs_ && sameBits(pts_, o.pts_) &&
         sameBits(weights_, o.weights_);
}

// ---------------------------------------------------------------- iterators

void detail::PathCursor::readSegment(Verb verb, Point pts[4]) {
  const auto& points = path_->points();
  if (verb == Verb::Conic) conicWeight_ = path_->conicWeights()[weightIndex_++];
  int count = pointsInVerb(verb);
  pts[0] = lastPt_;
  for (int i = 0; i < count; ++i) pts[i + 1] = points[ptIndex_ + i];
  ptIndex_ += count;
  lastPt_ = pts[count];
}

PathIter::PathIter(const Path& path, bool forceClose) {
  setPath(path, forceClose);
}

void PathIter::setPath(const Path& path, bool forceClose) {
  *this = PathIter();
  path_ = &path;
  forceClose_ = forceClose;
}

Verb PathIter::autoClose(Point pts[2]) {
  if (lastPt_ != moveTo_) {
    // NaN points never compare equal; treat them as the same so the contour can end.
    if (std::isnan(lastPt_.x) || std::isnan(lastPt_.y) || std::isnan(moveTo_.x) || std::isnan(moveTo_.y)) {
      return Verb::Close;
    }
    pts[0] = lastPt_;
    pts[1] = moveTo_;
    lastPt_ = moveTo_;
    closeLine_ = true;
    return Verb::Line;
  }
  pts[0] = moveTo_;
  return Verb::Close;
}

Verb PathIter::next(Point pts[4]) {
  if (!path_) return Verb::Done;
  const auto& verbs = path_->verbs();
  const auto& points = path_->points();
  if (verbIndex_ >= verbs.size()) {
    if (needClose_ && segmentState_ == SegmentState::AfterPrimitive) {
      if (autoClose(pts) == Verb::Line) return Verb::Line;
      needClose_ = false;
      return Verb::Close;
    }
    return Verb::Done;
  }
  Verb verb = verbs[verbIndex_++];
  switch (verb) {
    case Verb::Move:
      if (needClose_) {
        --verbIndex_;  // come back to this move
        verb = autoClose(pts);
        if (verb == Verb::Close) needClose_ = false;
        return verb;
      }
      if (verbIndex_ == verbs.size()) return Verb::Done;  // trailing move
      moveTo_ = points[ptIndex_];
      pts[0] = moveTo_;
      ptIndex_ += 1;
      segmentState_ = SegmentState::AfterMove;
      lastPt_ = moveTo_;
      needClose_ = forceClose_;
      break;
    case Verb::Line:
      readSegment(verb, pts);
      closeLine_ = false;
      segmentState_ = SegmentState::AfterPrimitive;
      break;
    case Verb::Quad:
    case Verb::Conic:
    case Verb::Cubic:
      readSegment(verb, pts);
      segmentState_ = SegmentState::AfterPrimitive;
      break;
    case Verb::Close:
      verb = autoClose(pts);
      if (verb == Verb::Line) {
        --verbIndex_;  // the close comes next
      } else {
        needClose_ = false;
        segmentState_ = SegmentState::EmptyContour;
      }
      lastPt_ = moveTo_;
      break;
    default:
      break;
  }
  return verb;
}

bool PathIter::isClosedContour() const {
  if (!path_) return false;
  if (forceClose_) return true;
  const auto& verbs = path_->verbs();
  size_t i = verbIndex_;
  // Inside a contour that has not started yet, skip its move.
  if (i < verbs.size() && verbs[i] == Verb::Move) ++i;
  for (; i < verbs.size(); ++i) {
    if (verbs[i] == Verb::Move) break;
    if (verbs[i] == Verb::Close) return true;
  }
  return false;
}

void RawPathIter::setPath(const Path& path) {
  *this = RawPathIter();
  path_ = &path;
}

Verb RawPathIter::peek() const {
  if (!path_ || verbIndex_ >= path_->verbs().size()) return Verb::Done;
  return path_->verbs()[verbIndex_];
}

Verb RawPathIter::next(Point pts[4]) {
  if (!path_ || verbIndex_ >= path_->verbs().size()) return Verb::Done;
  const auto& points = path_->points();
  Verb verb = path_->verbs()[verbIndex_++];
  switch (verb) {
    case Verb::Move:
      pts[0] = moveTo_ = lastPt_ = points[ptIndex_++];
      break;
    case Verb::Line:
    case Verb::Quad:
    case Verb::Conic:
    case Verb::Cubic:
      readSegment(verb, pts);
      break;
    case Verb::Close:
      pts[0] = moveTo_;
      lastPt_ = moveTo_;
      break;
    default:
      break;
  }
  return verb;
}

}  // namespace pathgeom
