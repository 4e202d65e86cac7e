#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "pathgeom/matrix.h"
#include "pathgeom/path_types.h"
#include "pathgeom/point.h"
#include "pathgeom/rect.h"
#include "pathgeom/rrect.h"

namespace pathgeom {

// A cache slot that const queries on a shared path may fill from several threads at once: every
// thread computes the same value, so relaxed stores suffice. Copies take the current value.
template <typename T>
class CacheSlot {
 public:
  CacheSlot(T v) : v_(v) {}
  CacheSlot(const CacheSlot& o) : v_(o.load()) {}
  CacheSlot& operator=(const CacheSlot& o) {
    v_.store(o.load(), std::memory_order_relaxed);
    return *this;
  }
  CacheSlot& operator=(T v) {
    v_.store(v, std::memory_order_relaxed);
    return *this;
  }
  T load() const { return v_.load(std::memory_order_relaxed); }
  operator T() const { return load(); }

 private:
  std::atomic<T> v_;
};

// A path: contours of lines, quadratics, conics and cubics stored as a verb list, a point list
// and a conic-weight list, with a fill type. A plain value: copies are deep and independent
// (callers that want sharing wrap it in their own copy-on-write record). The convexity and first
// direction are cached inside and reset by every edit; const queries that fill the cache are not
// safe to run concurrently on one object.
class Path {
 public:
  Path() = default;

  // ---- Fill type
  FillType getFillType() const { return fillType_; }
  void setFillType(FillType ft) { fillType_ = ft; }
  bool isInverseFillType() const { return isInverse(fillType_); }
  void toggleInverseFillType() { fillType_ = toggleInverse(fillType_); }

  // ---- Storage
  bool isEmpty() const { return verbs_.empty(); }
  bool isFinite() const;
  int countPoints() const { return static_cast<int>(pts_.size()); }
  int countVerbs() const { return static_cast<int>(verbs_.size()); }
  const std::vector<Point>& points() const { return pts_; }
  const std::vector<Verb>& verbs() const { return verbs_; }
  const std::vector<float>& conicWeights() const { return weights_; }
  Point getPoint(int index) const;  // (0, 0) when out of range
  // False when the path has no points.
  bool getLastPt(Point* last) const;
  // Replaces the last point, or starts a contour there when the path has no points.
  void setLastPt(float x, float y);
  void setLastPt(Point p) { setLastPt(p.x, p.y); }
  // Index of the last move's point; negative (its bitwise complement) once that contour is
  // closed, so the next segment starts a new contour there.
  int lastMoveToIndex() const { return lastMoveToIndex_; }
  uint32_t getSegmentMasks() const { return segmentMask_; }
  void reserve(int extraPoints, int extraVerbs);

  // Empties the path; the fill type returns to Winding.
  void reset();
  // Empties the geometry and keeps the fill type.
  void rewind();
  void swap(Path& other);

  // ---- Building. A segment added when no contour is open starts one at the last move point
  // (or at (0, 0) in an empty path).
  Path& moveTo(float x, float y);
  Path& moveTo(Point p) { return moveTo(p.x, p.y); }
  Path& lineTo(float x, float y);
  Path& lineTo(Point p) { return lineTo(p.x, p.y); }
  Path& quadTo(float x1, float y1, float x2, float y2);
  Path& quadTo(Point p1, Point p2) { return quadTo(p1.x, p1.y, p2.x, p2.y); }
  // A weight that is not above 0 adds a line to the end; an infinite weight two lines through
  // the control point; weight 1 a quadratic.
  Path& conicTo(float x1, float y1, float x2, float y2, float w);
  Path& conicTo(Point p1, Point p2, float w) { return conicTo(p1.x, p1.y, p2.x, p2.y, w); }
  Path& cubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
  Path& cubicTo(Point p1, Point p2, Point p3) { return cubicTo(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y); }
  // Relative forms: offsets from the last point.
  Path& rLineTo(float dx, float dy);
  // Closes the open contour (no verb when the path is empty or already closed).
  Path& close();

  // Closed rectangle starting at corner startIndex % 4 (top-left, top-right, bottom-right,
  // bottom-left) in the given direction.
  Path& addRect(const Rect& r, Direction dir = Direction::CW, unsigned startIndex = 0);
  // Four conics of weight sqrt(1/2) starting at oval point startIndex % 4 (top-centre,
  // right-centre, bottom-centre, left-centre). A path without segments before remembers the oval.
  Path& addOval(const Rect& oval, Direction dir = Direction::CW, unsigned startIndex = 1);
  Path& addCircle(float cx, float cy, float radius, Direction dir = Direction::CW);
  // Rounded rectangle starting at contour point startIndex % 8 (0: top edge's left end, then
  // clockwise along the outline). Degenerate records are added as a rectangle (start
  // (startIndex + 1) / 2) or an oval (start startIndex / 2).
  Path& addRRect(const RRect& rr, Direction dir = Direction::CW, unsigned startIndex = 6);
  // Same radii at every corner; starts on the left edge at contour point 6 (clockwise) or 7.
  Path& addRoundRect(const Rect& r, float rx, float ry, Direction dir = Direction::CW);
  // Polyline contour, closed when close is set.
  Path& addPoly(const Point pts[], int count, bool close);
  // Arc of the oval from startAngle sweeping sweepAngle (degrees) as conics, as a new contour;
  // a sweep of 360 or more adds the oval.
  Path& addArc(const Rect& oval, float startAngle, float sweepAngle);
  // Arc of the oval appended to the current contour (joined with a line unless forceMoveTo).
  Path& arcTo(const Rect& oval, float startAngle, float sweepAngle, bool forceMoveTo);

  // Adds src's contours mapped by matrix. Append: as new contours. Extend: src's first move
  // becomes a line continuing this path's last contour.
  Path& addPath(const Path& src, const Matrix& matrix, AddPathMode mode = AddPathMode::Append);
  Path& addPath(const Path& src, AddPathMode mode = AddPathMode::Append) {
    return addPath(src, Matrix(), mode);
  }
  Path& addPath(const Path& src, float dx, float dy, AddPathMode mode = AddPathMode::Append) {
    return addPath(src, Matrix::Translate(dx, dy), mode);
  }
  // Adds src with every contour reversed.
  Path& reverseAddPath(const Path& src);

  // Maps every point. Perspective turns quadratics and conics into conics and subdivides cubics
  // before mapping. Remembered ovals and rounded rectangles survive matrices that keep
  // rectangles.
  void transform(const Matrix& m);
  void transform(const Matrix& m, Path* dst) const;
  void offset(float dx, float dy) { transform(Matrix::Translate(dx, dy)); }

  // ---- Queries
  // Bounds of the points; (0, 0, 0, 0) for no points or when any point is not finite.
  Rect getBounds() const;
  // Bounds of the curves themselves (extrema of every segment).
  Rect computeTightBounds() const;
  // One rectangle contour of axis-aligned lines; outputs the rectangle, whether the contour is
  // closed and its direction.
  bool isRect(Rect* rect, bool* isClosed = nullptr, Direction* dir = nullptr) const;
  bool isOval(Rect* bounds, Direction* dir = nullptr, unsigned* start = nullptr) const;
  bool isRRect(RRect* rrect, Direction* dir = nullptr, unsigned* start = nullptr) const;
  // Exactly a move followed by a line.
  bool isLine(Point line[2]) const;
  Convexity getConvexity() const;
  Convexity getConvexityOrUnknown() const { return convexity_; }
  bool isConvex() const { return getConvexity() == Convexity::Convex; }
  // Direction of the first contour with area (cached); Unknown when none has area.
  FirstDirection getFirstDirection() const;
  bool isLastContourClosed() const { return !verbs_.empty() && verbs_.back() == Verb::Close; }
  // Point test under the fill type, curves included. A point on the outline is inside when it
  // lies on one curve or an odd number; on an even number, under non-zero fill, unless the curves
  // through it run back along each other (a zero-width slit).
  bool contains(float x, float y) const;
  // True only when the path is convex with a known direction and r lies inside every edge.
  bool conservativelyContainsRect(const Rect& r) const;

  // Same fill type and same verbs, points and weights (points and weights bit for bit: NaN equals
  // NaN, 0 and -0 differ).
  bool operator==(const Path& o) const;
  bool operator!=(const Path& o) const { return !(*this == o); }

  // Used by the iterators and the builders of this library.
  void setConvexity(Convexity c) const { convexity_ = c; }
  void setFirstDirection(FirstDirection d) const { firstDirection_ = d; }

 private:
  void injectMoveToIfNeeded();
  void dirtyAfterEdit();
  bool hasOnlyMoveTos() const;
  // Every step between consecutive stored points is horizontal or vertical.
  bool isAxisAligned() const;
  void setIsOval(bool isOval, bool ccw, unsigned start);
  void setIsRRect(bool isRRect, bool ccw, unsigned start);
  Path& pushVerb(Verb v, const Point* pts, int n, float weight = 1);
  RRect rrectFromStorage() const;
  // The direction and start index recorded with the oval or rounded rectangle; either may be null.
  void getRRectOrOvalDirection(Direction* dir, unsigned* start) const;

  std::vector<Point> pts_;
  std::vector<Verb> verbs_;
  std::vector<float> weights_;
  int lastMoveToIndex_ = ~0;
  FillType fillType_ = FillType::Winding;
  uint8_t segmentMask_ = 0;
  bool isOval_ = false;
  bool isRRect_ = false;
  bool rrectOrOvalIsCCW_ = false;
  uint8_t rrectOrOvalStart_ = 0;
  mutable CacheSlot<Convexity> convexity_ = Convexity::Unknown;
  mutable CacheSlot<FirstDirection> firstDirection_ = FirstDirection::Unknown;
};

namespace detail {

// Where a path iterator stands: the next verb, point and weight, the contour's start and the end
// of the last segment. Shared by the iterators below.
class PathCursor {
 public:
  // Weight of the last conic returned.
  float conicWeight() const { return conicWeight_; }

 protected:
  // Reads the stored points of a Line, Quad, Conic or Cubic into pts[1..] after pts[0] =
  // lastPt_ (and a conic's weight), then moves past them; lastPt_ becomes the segment's end.
  void readSegment(Verb verb, Point pts[4]);

  const Path* path_ = nullptr;
  size_t verbIndex_ = 0;
  size_t ptIndex_ = 0;
  size_t weightIndex_ = 0;
  Point moveTo_;
  Point lastPt_;
  float conicWeight_ = 0;
};

}  // namespace detail

// Walks a path's verbs. Each segment comes with its start point: pts[0] is the previous end
// point, followed by the verb's own points. A Close whose contour does not end at its start is
// reported first as a Line back to the start, then as Close. With forceClose every open contour
// is closed the same way. A trailing move is not reported.
class PathIter : public detail::PathCursor {
 public:
  PathIter() = default;
  PathIter(const Path& path, bool forceClose);
  void setPath(const Path& path, bool forceClose);
  Verb next(Point pts[4]);
  // The line just returned was made to close a contour.
  bool isCloseLine() const { return closeLine_; }
  // The contour the iterator is in (or about to start) ends with a close, or forceClose is set.
  bool isClosedContour() const;

 private:
  Verb autoClose(Point pts[2]);

  bool forceClose_ = false;
  bool needClose_ = false;
  bool closeLine_ = false;
  enum class SegmentState : uint8_t { EmptyContour, AfterMove, AfterPrimitive };
  SegmentState segmentState_ = SegmentState::EmptyContour;
};

// Walks the stored verbs as they are: no closing lines, trailing moves included. pts[0] is the
// previous end point for segments, the move point for Move, and the contour's start for Close.
class RawPathIter : public detail::PathCursor {
 public:
  RawPathIter() = default;
  explicit RawPathIter(const Path& path) { setPath(path); }
  void setPath(const Path& path);
  Verb next(Point pts[4]);
  Verb peek() const;
};

}  // namespace pathgeom
