#include "vexa/src/core/clip_geometry.h"

namespace vexa {

void ClipGeometry::setRect(const vexa::Rect& rect) {
  kind_ = Kind::Rect;
  rrect_ = vexa::RRect();
  rrect_.rect = rect;
  path_.reset();
}

void ClipGeometry::setRRect(const vexa::RRect& rrect) {
  kind_ = Kind::RRect;
  rrect_ = rrect;
  path_.reset();
}

void ClipGeometry::reset() {
  kind_ = Kind::Empty;
  rrect_ = vexa::RRect();
  path_.reset();
}

vexa::Rect ClipGeometry::getBounds() const {
  switch (kind_) {
    case Kind::Rect:
    case Kind::RRect:
      return rrect_.rect;
    case Kind::Path:
      return path_.getBounds();
    case Kind::Empty:
      break;
  }
  return {};
}

vexa::Path ClipGeometry::asPath() const {
  vexa::Path path;
  switch (kind_) {
    case Kind::Path:
      return path_;
    case Kind::RRect:
      path.addRoundRect(rrect_, false, 0);
      break;
    case Kind::Rect:
      path.addRect(rrect_.rect, false, 0);
      break;
    case Kind::Empty:
      break;
  }
  return path;
}

bool ClipGeometry::isConvexClosed() const {
  if (kind_ != Kind::Path) {
    return true;
  }
  return path_.isLastContourClosed() && path_.isConvex();
}

bool ClipGeometry::contains(float x, float y) const {
  switch (kind_) {
    case Kind::Rect:
      return rrect_.rect.contains(x, y);
    case Kind::RRect:
      return rrect_.containsPoint(x, y);
    case Kind::Path:
      return path_.contains(x, y);
    case Kind::Empty:
      break;
  }
  return false;
}

bool ClipGeometry::contains(const vexa::Rect& r) const {
  switch (kind_) {
    case Kind::Rect: {
      const auto& b = rrect_.rect;
      return r.left >= b.left && r.top >= b.top && r.right <= b.right && r.bottom <= b.bottom;
    }
    case Kind::RRect:
      return rrect_.containsRect(r);
    case Kind::Path:
      return path_.contains(r);
    case Kind::Empty:
      break;
  }
  return false;
}

void ClipGeometry::simplify() {
  if (kind_ == Kind::Path && !path_.isInverseFillType()) {
    vexa::Rect rect;
    vexa::RRect rrect;
    if (path_.isEmpty()) {
      reset();
      return;
    }
    if (path_.isRect(&rect)) {
      setRect(rect.makeSorted());
    } else if (path_.isOval(&rect)) {
      rrect.setOval(rect);
      setRRect(rrect);
    } else if (path_.isRRect(&rrect)) {
      setRRect(rrect);
    }
  }
  if (kind_ == Kind::RRect && rrect_.type == RRect::Type::Rect) {
    kind_ = Kind::Rect;
    for (auto& r : rrect_.radii) r = {0, 0};
  }
}

}  // namespace vexa
