#pragma once

#include <memory>
#include <vector>

#include "pathgeom/curves.h"
#include "pathgeom/path.h"

namespace pathgeom {

// Arc-length measure of one contour. Immutable once built.
class ContourMeasure {
 public:
  float length() const { return length_; }
  bool isClosed() const { return isClosed_; }
  // Position and unit tangent at distance (clamped to [0, length]); false for a contour of no
  // length or a non-finite distance. Either output may be null.
  bool getPosTan(float distance, Point* position, Point* tangent) const;
  // Appends the piece between the two distances (clamped to [0, length]) to dst, starting with a
  // move when startWithMoveTo; false when the start lies beyond the stop (or either is NaN). Equal
  // distances give a zero-length line, so caps can still be drawn there.
  bool getSegment(float startD, float stopD, Path* dst, bool startWithMoveTo) const;

  struct Segment {
    float distance;    // length from the contour start to the end of this piece
    unsigned ptIndex;  // index of the segment's first point in points_
    float t;           // curve parameter at the end of this piece
    Verb type;
    float weight;  // conic weight
  };

 private:
  friend class ContourMeasureIter;
  const Segment* distanceToSegment(float distance, float* t) const;
  void segTo(const Segment& seg, float startT, float stopT, Path* dst) const;

  std::vector<Segment> segments_;
  std::vector<Point> points_;
  float length_ = 0;
  bool isClosed_ = false;
};

// Walks the contours of a path, skipping contours of zero length. A path with a non-finite point
// gives no contours. The iterator copies the geometry it needs.
class ContourMeasureIter {
 public:
  ContourMeasureIter() = default;
  ContourMeasureIter(const Path& path, bool forceClosed, float resScale = 1);
  void reset(const Path& path, bool forceClosed, float resScale = 1);
  // The next contour with length, or null when there is none left.
  std::shared_ptr<ContourMeasure> next();

 private:
  std::shared_ptr<ContourMeasure> buildSegments();
  float computeLineSeg(Point p0, Point p1, float distance, unsigned ptIndex, ContourMeasure* cm);
  float computeQuadSegs(const Point pts[3], float distance, int mint, int maxt, unsigned ptIndex,
                        ContourMeasure* cm);
  float computeConicSegs(const Conic& conic, float distance, int mint, Point minPt, int maxt, Point maxPt,
                         unsigned ptIndex, ContourMeasure* cm);
  float computeCubicSegs(const Point pts[4], float distance, int mint, int maxt, unsigned ptIndex,
                         ContourMeasure* cm);
  // Quadratics (N = 3) and cubics (N = 4): halved while too curved for the tolerance.
  template <int N>
  float computePolySegs(const Point pts[N], float distance, int mint, int maxt, unsigned ptIndex,
                        ContourMeasure* cm);

  // A copy of the measured path, walked by index so the iterator can be copied and moved.
  Path path_;
  size_t verbIndex_ = 0;
  size_t ptIndex_ = 0;
  size_t weightIndex_ = 0;
  Point lastPt_;
  bool forceClosed_ = false;
  float tolerance_ = 0.5f;
};

// Current-contour wrapper over ContourMeasureIter, starting on the first contour.
class PathMeasure {
 public:
  PathMeasure() = default;
  PathMeasure(const Path& path, bool forceClosed, float resScale = 1);
  void setPath(const Path& path, bool forceClosed, float resScale = 1);
  float getLength() const { return contour_ ? contour_->length() : 0; }
  bool getPosTan(float distance, Point* position, Point* tangent) const;
  bool getSegment(float startD, float stopD, Path* dst, bool startWithMoveTo) const;
  bool isClosed() const { return contour_ && contour_->isClosed(); }
  bool nextContour();
  const ContourMeasure* currentMeasure() const { return contour_.get(); }

 private:
  ContourMeasureIter iter_;
  std::shared_ptr<ContourMeasure> contour_;
};

}  // namespace pathgeom
