#pragma once

#include <cstdint>

#include "pathgeom/path.h"
#include "pathgeom/vertex_stroke_geometry.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/point.h"

namespace vexa {

// Cap, join and miter limit of one path vertex.
struct VertexStrokeStyle {
  float miterLimit = 4;
  int32_t cap = 0;   // 0 butt, 1 round, 2 square
  int32_t join = 0;  // 0 miter, 1 round, 2 bevel
};

// Strokes a path whose vertices each carry their own style, with one width for the whole path.
// The caller feeds the segments in order, each with the style of the vertex it starts at
// (conics as two quadratics), then calls done(). Lines are offset exactly; curves are
// approximated on each side by quadratics found by recursive subdivision within 1 / (4 x
// resScale) of the true offset, but never finer than a few float steps of the outline's
// coordinates (so a huge resScale does not multiply the pieces). One stroker serves one path on
// one thread.
class VertexStroker {
 public:
  VertexStroker(float radius, float resScale);

  void moveTo(const Point& point, const VertexStrokeStyle& style);
  void lineTo(const Point& point, const VertexStrokeStyle& style);
  void quadTo(const Point& control, const Point& end, const VertexStrokeStyle& style);
  void cubicTo(const Point& control1, const Point& control2, const Point& end,
               const VertexStrokeStyle& style);
  void close(bool isLine, const VertexStrokeStyle& style);
  // Finishes the last contour as open and writes the outline (winding fill) to `result`.
  void done(Path* result, bool isLine, const VertexStrokeStyle& style);

 private:
  using QuadConstruct = pathgeom::vertex::QuadConstruct;
  using QuadFit = pathgeom::vertex::QuadFit;
  using GPoint = pathgeom::Point;

  bool preJoinTo(const Point& point, Point* normal, Point* unitNormal, bool isLine,
                 const VertexStrokeStyle& style);
  void postJoinTo(const Point& point, const Point& normal, const Point& unitNormal);
  void finishContour(bool close, bool isLine, const VertexStrokeStyle& style);
  void initStroke(int strokeType, QuadConstruct* quad, float startT, float endT);
  // Sets the fitting tolerance for the curve with these points.
  void setCurveTolerance(const GPoint* points, int count);

  void quadPerpRay(const GPoint quad[3], float t, GPoint* curvePoint, GPoint* onPoint, GPoint* tangent) const;
  void cubicPerpRay(const GPoint cubic[4], float t, GPoint* curvePoint, GPoint* onPoint,
                    GPoint* tangent) const;
  QuadFit strokeCloseEnough(const GPoint ray[2], const QuadConstruct& construct) const;
  bool quadStroke(const GPoint quad[3], QuadConstruct* construct);
  bool cubicStroke(const GPoint cubic[4], QuadConstruct* construct);
  void addDegenerateLine(const QuadConstruct& construct);
  pathgeom::Path& side() { return strokeType_ > 0 ? outer_ : inner_; }

  float radius_;
  float resScale_;
  float invResScale_;
  // The tolerance the current curve is fitted to (invResScale_ or the float floor of its
  // coordinates) and its square.
  float tolerance_;
  float toleranceSquared_;
  Point firstNormal_;
  Point prevNormal_;
  Point firstUnitNormal_;
  Point prevUnitNormal_;
  Point firstPt_;
  Point prevPt_;
  Point firstOuterPt_;
  int32_t firstOuterPtIndexInContour_ = 0;
  int32_t segmentCount_ = -1;
  bool prevIsLine_ = false;
  VertexStrokeStyle firstStyle_;
  VertexStrokeStyle lastStyle_;
  pathgeom::Path inner_;
  pathgeom::Path outer_;
  pathgeom::Path cusper_;
  int8_t strokeType_ = 1;
  int32_t recursionDepth_ = 0;
  bool foundTangents_ = false;
  bool joinCompleted_ = false;
};

}  // namespace vexa
