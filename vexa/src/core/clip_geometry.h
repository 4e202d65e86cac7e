#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/path.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/rrect.h"

namespace vexa {

// The geometry of one clip element in its cheapest exact form. A path is shared with the Path
// handed in (copy-on-write), so copies are cheap.
class ClipGeometry {
 public:
  enum class Kind : int32_t { Empty = 0, Rect = 1, RRect = 2, Path = 3 };

  ClipGeometry() = default;
  explicit ClipGeometry(const vexa::Rect& rect) : kind_(Kind::Rect), rrect_{rect, {}, RRect::Type::Rect} {}
  explicit ClipGeometry(const vexa::RRect& rrect) : kind_(Kind::RRect), rrect_(rrect) {}
  explicit ClipGeometry(const vexa::Path& path) : kind_(Kind::Path), path_(path) {}

  Kind kind() const { return kind_; }
  const vexa::Rect& rect() const { return rrect_.rect; }
  const vexa::RRect& rrect() const { return rrect_; }
  const vexa::Path& path() const { return path_; }

  void setRect(const vexa::Rect& rect);
  void setRRect(const vexa::RRect& rrect);
  void reset();

  // Rect and rounded rect: the rectangle; path: the path's bounds; empty: zeros.
  vexa::Rect getBounds() const;
  vexa::Path asPath() const;
  // Empty, rectangles and rounded rectangles; a path only when closed and convex.
  bool isConvexClosed() const;
  bool contains(float x, float y) const;
  bool contains(const vexa::Rect& rect) const;
  // Turns a path into the simplest kind that describes it exactly (inverse paths stay paths),
  // and a rounded rectangle without radii into a rectangle.
  void simplify();

 private:
  Kind kind_ = Kind::Empty;
  vexa::RRect rrect_;
  vexa::Path path_;
};

}  // namespace vexa
