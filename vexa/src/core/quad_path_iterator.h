#pragma once

#include "vexa/src/core/path.h"

namespace vexa {

// Walks a path element by element like PathIterator, but never reports a conic: each conic comes
// out as two quadratics that meet at its midpoint.
class QuadPathIterator {
 public:
  // Done from the start.
  QuadPathIterator() = default;
  explicit QuadPathIterator(const Path& path);

  void next();
  QuadPathIterator& operator++() {
    next();
    return *this;
  }

  bool done() const { return done_; }
  PathVerb verb() const { return verb_; }
  // The element's points: the move point, the two line ends, the three quad points or the four
  // cubic points.
  const Point* points() const { return points_; }

 private:
  PathIterator iterator_;
  PathVerb verb_ = PathVerb::Done;
  Point points_[4] = {};
  Point pendingQuad_[3] = {};
  bool hasPending_ = false;
  bool done_ = true;
};

}  // namespace vexa
