#pragma once

#include <memory>
#include <vector>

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
    // Appends the piece between the two distances (clamped) to dst, starting with a move when
    // startWithMoveTo; false when the piece is empty.
    bool getSegment(float startD, float stopD, Path* dst, bool startWithMoveTo) const;

    struct Segment {
        float distance;  // length from the contour start to the end of this piece
        unsigned ptIndex;  // index of the segment's first point in points_
        float t;  // curve parameter at the end of this piece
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
    Path path_;
    PathIter iter_;
    bool forceClosed_ = false;
    bool finite_ = true;
    float tolerance_ = 0.5f;
    bool pendingMove_ = false;
    Point pendingMovePt_;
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
