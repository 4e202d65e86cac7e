#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "pathgeom/path.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/unique_id.h"

namespace vexa {

enum class PathFillType : uint8_t {
  Winding = 0,
  EvenOdd = 1,
  InverseWinding = 2,
  InverseEvenOdd = 3,
};

enum class PathVerb : uint32_t { Move = 0, Line = 1, Quad = 2, Conic = 3, Cubic = 4, Close = 5, Done = 6 };

// Argument of Path::addPath. Values from Difference up map to boolean operations; any other value
// at or above Difference (unsigned) acts as Union.
enum class PathOp : int32_t { Append = 0, Extend = 1, Difference = 2, Intersect = 3, Union = 4, XOR = 5 };

// The shared, immutable-once-shared record behind Path handles, with lazily filled caches. A record
// referenced by more than one handle is never modified.
class PathRef {
 public:
  PathRef() = default;
  explicit PathRef(pathgeom::Path path) : path_(std::move(path)) {}
  ~PathRef();
  PathRef(const PathRef&) = delete;
  PathRef& operator=(const PathRef&) = delete;

  // Bounds of the points, computed once and published by compare-and-swap (first publisher wins).
  Rect getBounds() const;
  // The record's geometry, read-only; the handle keeps sharing the record.
  static const pathgeom::Path& ReadAccess(const class Path& path);
  // The geometry to change, private to this handle from now on: a shared record is copied, an
  // unshared one drops its key and bounds first. Only the handle's own thread may call this.
  static pathgeom::Path& WriteAccess(class Path& path);
  // A key naming this record, its domain made on first use; every handle sharing the record gets
  // an equal key, and a written record a new one.
  static UniqueKey GetUniqueKey(const class Path& path);

 private:
  friend class Path;
  friend class PathIterator;
  friend bool operator==(const class Path& a, const class Path& b);
  // Drops both caches; called before the record is changed in place.
  void resetCaches();

  // Declared first so that the domain is released after the bounds and the geometry.
  LazyUniqueKey keyDomain_;
  mutable std::atomic<Rect*> cachedBounds_{nullptr};
  pathgeom::Path path_;
};

class PathIterator;

// A vector path value: a handle over a shared copy-on-write record, so copies cost one reference.
// Distinct handles may be used on different threads even when they share a record.
class Path {
 public:
  Path();
  // A handle over a new record holding the given geometry.
  explicit Path(pathgeom::Path geometry);
  Path(const Path&) = default;
  Path(Path&&) noexcept = default;
  Path& operator=(const Path&) = default;
  Path& operator=(Path&&) noexcept = default;

  void moveTo(float x, float y);
  void moveTo(const Point& p) { moveTo(p.x, p.y); }
  void lineTo(float x, float y);
  void lineTo(const Point& p) { lineTo(p.x, p.y); }
  void quadTo(float x1, float y1, float x2, float y2);
  void quadTo(const Point& p1, const Point& p2) { quadTo(p1.x, p1.y, p2.x, p2.y); }
  void cubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
  void cubicTo(const Point& p1, const Point& p2, const Point& p3) {
    cubicTo(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
  }
  void conicTo(float x1, float y1, float x2, float y2, float weight);
  void close();
  // SVG "A": elliptical arc from the current point to endPoint. reversed = counter-clockwise.
  void arcTo(float radiusX, float radiusY, float xAxisRotate, int largeArc, bool reversed,
             const Point& endPoint);

  void addRect(const Rect& rect, bool reversed = false, unsigned startIndex = 0);
  void addRect(float left, float top, float right, float bottom, bool reversed = false,
               unsigned startIndex = 0);
  void addOval(const Rect& oval, bool reversed = false, unsigned startIndex = 0);
  // Degrees, y down, 0 at the right-centre of the oval; a new contour of cubics.
  void addArc(const Rect& oval, float startAngle, float sweepAngle);
  void addRoundRect(const Rect& rect, float radiusX, float radiusY, bool reversed = false,
                    unsigned startIndex = 0);
  void addRoundRect(const Rect& rect, const Point radii[4], bool reversed = false, unsigned startIndex = 0);
  void addRoundRect(const RRect& rrect, bool reversed = false, unsigned startIndex = 0);
  // Append/Extend always succeed; boolean operations return false when they fail.
  bool addPath(const Path& other, PathOp op = PathOp::Append);

  // Points the handle at a new empty record (fill type Winding).
  void reset();
  void transform(const Matrix& matrix);
  // The x, y and w rows and columns of the 4x4 as a projective 2D transform (z is dropped).
  void transform3D(const Matrix3D& matrix);
  void reverse();

  PathFillType getFillType() const { return static_cast<PathFillType>(ref_->path_.getFillType()); }
  void setFillType(PathFillType fillType);
  bool isInverseFillType() const { return ref_->path_.isInverseFillType(); }
  void toggleInverseFillType();

  bool isEmpty() const { return ref_->path_.isEmpty(); }
  int countPoints() const { return ref_->path_.countPoints(); }
  int countVerbs() const { return ref_->path_.countVerbs(); }
  Rect getBounds() const { return ref_->getBounds(); }
  Rect computeTightBounds() const;
  bool isRect(Rect* rect = nullptr, bool* closed = nullptr, bool* reversed = nullptr) const;
  bool isOval(Rect* bounds = nullptr) const;
  bool isRRect(RRect* rrect = nullptr) const;
  bool isLine(Point line[2] = nullptr) const;
  bool isConvex() const { return ref_->path_.isConvex(); }
  bool isLastContourClosed() const { return ref_->path_.isLastContourClosed(); }
  bool contains(float x, float y) const { return ref_->path_.contains(x, y); }
  // Conservative: false unless the path is convex with a known direction and rect is inside.
  bool contains(const Rect& rect) const;
  bool getLastPoint(Point* point = nullptr) const;

  PathIterator begin() const;

  // The conic as 2^pow2 quadratics end to end (shared end points listed once).
  static std::vector<Point> ConvertConicToQuads(const Point& p0, const Point& p1, const Point& p2,
                                                float weight, int pow2);

  // Read access for code that works on the geometry directly (same as PathRef::ReadAccess).
  const pathgeom::Path& geometry() const { return ref_->path_; }
  // Shares the record with other handles (tests of the copy-on-write rules).
  bool sharesRecordWith(const Path& other) const { return ref_ == other.ref_; }

  friend bool operator==(const Path& a, const Path& b);
  friend bool operator!=(const Path& a, const Path& b) { return !(a == b); }

 private:
  friend class PathRef;
  friend class PathIterator;
  friend struct Stroke;
  // Same as PathRef::WriteAccess(*this).
  pathgeom::Path& writable() { return PathRef::WriteAccess(*this); }

  std::shared_ptr<PathRef> ref_;
};

class PathIterator {
 public:
  // The end iterator.
  PathIterator() = default;
  explicit PathIterator(const Path& path);

  void next();
  bool done() const { return done_; }
  PathVerb verb() const { return verb_; }
  const Point* points() const { return points_; }
  float conicWeight() const { return conicWeight_; }

 private:
  std::shared_ptr<PathRef> ref_;  // keeps the iterated geometry alive
  pathgeom::PathIter iter_;
  PathVerb verb_ = PathVerb::Done;
  Point points_[4] = {};
  float conicWeight_ = 0;
  bool done_ = true;
};

}  // namespace vexa
