#include "vexa/src/core/quad_path_iterator.h"

#include <algorithm>

namespace vexa {

QuadPathIterator::QuadPathIterator(const Path& path) : iterator_(path) {
  if (path.isEmpty()) return;
  done_ = false;
  next();
}

void QuadPathIterator::next() {
  if (hasPending_) {
    hasPending_ = false;
    verb_ = PathVerb::Quad;
    std::copy(pendingQuad_, pendingQuad_ + 3, points_);
    return;
  }
  // The wrapped iterator stands on the element to report next.
  if (iterator_.done()) {
    done_ = true;
    verb_ = PathVerb::Done;
    std::fill(points_, points_ + 4, Point{});
    return;
  }
  const Point* points = iterator_.points();
  if (iterator_.verb() == PathVerb::Conic) {
    auto quads = Path::ConvertConicToQuads(points[0], points[1], points[2], iterator_.conicWeight(), 1);
    verb_ = PathVerb::Quad;
    std::copy(quads.begin(), quads.begin() + std::min<size_t>(3, quads.size()), points_);
    if (quads.size() >= 5) {
      std::copy(quads.begin() + 2, quads.begin() + 5, pendingQuad_);
      hasPending_ = true;
    }
  } else {
    verb_ = iterator_.verb();
    std::copy(points, points + 4, points_);
  }
  iterator_.next();
}

}  // namespace vexa
