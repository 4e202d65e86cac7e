#include "vexa/src/core/clip_stack.h"

#include <cfloat>
#include <cmath>

#include "vexa/src/core/unique_id.h"

namespace vexa {

namespace {

constexpr float kBoundsTolerance = 0.001f;
constexpr float kHalfPixelRoundingTolerance = 0.05f;
const Rect kWideOpenBounds = Rect::MakeLTRB(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX);

bool pixelAligned(const Rect& r) {
  auto aligned = [](float v) { return std::fabs(std::round(v) - v) <= kBoundsTolerance; };
  return aligned(r.left) && aligned(r.top) && aligned(r.right) && aligned(r.bottom);
}

// rect contains inner, both non-empty.
bool rectContains(const Rect& rect, const Rect& inner) {
  return !rect.isEmpty() && !inner.isEmpty() && rect.left <= inner.left && rect.top <= inner.top &&
         rect.right >= inner.right && rect.bottom >= inner.bottom;
}

Rect intersectionOrEmpty(const Rect& a, const Rect& b) {
  Rect r = a;
  return r.intersect(b) ? r : Rect::MakeEmpty();
}

ClipState stateOf(const ClipElement& element) {
  switch (element.geometry.kind()) {
    case ClipGeometry::Kind::Empty:
      return ClipState::Empty;
    case ClipGeometry::Kind::Rect:
      return element.localToDevice.isIdentity() ? ClipState::DeviceRect : ClipState::Complex;
    default:
      return ClipState::Complex;
  }
}

}  // namespace

ClipElement::ClipElement(ClipGeometry geom, const Matrix& matrix, bool aa)
    : geometry(std::move(geom)), localToDevice(matrix), antiAlias(aa) {}

bool ClipElement::isInverse() const {
  return geometry.kind() == ClipGeometry::Kind::Path && geometry.path().isInverseFillType();
}

void ClipElement::simplify() {
  geometry.simplify();
  if (!localToDevice.isIdentity()) {
    if (geometry.kind() == ClipGeometry::Kind::Rect && localToDevice.rectStaysRect()) {
      geometry.setRect(localToDevice.mapRect(geometry.rect()));
      localToDevice.reset();
    } else if (geometry.kind() == ClipGeometry::Kind::RRect) {
      if (auto mapped = geometry.rrect().transform(localToDevice)) {
        if (mapped->type == RRect::Type::Rect) {
          geometry.setRect(mapped->rect);
        } else {
          geometry.setRRect(*mapped);
        }
        localToDevice.reset();
      }
    }
  }
  computeBounds();
  if (outerBounds.isEmpty()) {
    geometry.reset();
    innerBounds = Rect::MakeEmpty();
  }
}

void ClipElement::computeBounds() {
  outerBounds = Rect::MakeEmpty();
  innerBounds = Rect::MakeEmpty();
  if (geometry.kind() == ClipGeometry::Kind::Empty) {
    return;
  }
  if (isInverse()) {
    outerBounds = kWideOpenBounds;
    return;
  }
  bool identity = localToDevice.isIdentity();
  Rect device = localToDevice.mapRect(geometry.getBounds());
  if (geometry.kind() == ClipGeometry::Kind::Rect && identity && !antiAlias) {
    Rect rounded = Rect::MakeLTRB(std::round(device.left), std::round(device.top), std::round(device.right),
                                  std::round(device.bottom));
    outerBounds = rounded;
    innerBounds = rounded;
    return;
  }
  if (!device.isEmpty()) {
    if (antiAlias) {
      outerBounds = Rect::MakeLTRB(
          std::floor(device.left + kBoundsTolerance), std::floor(device.top + kBoundsTolerance),
          std::ceil(device.right - kBoundsTolerance), std::ceil(device.bottom - kBoundsTolerance));
    } else {
      constexpr float kOut = kBoundsTolerance - kHalfPixelRoundingTolerance;
      outerBounds = Rect::MakeLTRB(std::round(device.left + kOut), std::round(device.top + kOut),
                                   std::round(device.right - kOut), std::round(device.bottom - kOut));
    }
  }
  Rect inner;
  if (identity && geometry.kind() == ClipGeometry::Kind::Rect) {
    inner = geometry.rect();
  } else if (identity && geometry.kind() == ClipGeometry::Kind::RRect) {
    inner = geometry.rrect().innerRect();
  } else {
    return;
  }
  if (inner.isEmpty()) {
    return;
  }
  if (antiAlias) {
    innerBounds = Rect::MakeLTRB(
        std::ceil(inner.left - kBoundsTolerance), std::ceil(inner.top - kBoundsTolerance),
        std::floor(inner.right + kBoundsTolerance), std::floor(inner.bottom + kBoundsTolerance));
  } else {
    constexpr float kIn = kHalfPixelRoundingTolerance - kBoundsTolerance;
    innerBounds = Rect::MakeLTRB(std::round(inner.left + kIn), std::round(inner.top + kIn),
                                 std::round(inner.right - kIn), std::round(inner.bottom - kIn));
  }
  if (innerBounds.isEmpty()) {
    innerBounds = Rect::MakeEmpty();
  }
}

Path ClipElement::asDevicePath() const {
  Path path = geometry.asPath();
  if (!localToDevice.isIdentity()) {
    path.transform(localToDevice);
  }
  return path;
}

bool ClipElement::contains(const ClipElement& other) const {
  if (other.geometry.kind() == ClipGeometry::Kind::Empty) {
    return true;
  }
  if (geometry.kind() == ClipGeometry::Kind::Empty) {
    return false;
  }
  if (rectContains(innerBounds, other.outerBounds)) {
    return true;
  }
  if (isInverse()) {
    Rect thisBounds = asDevicePath().getBounds();
    if (other.isInverse()) {
      Path otherPath = other.asDevicePath();
      otherPath.toggleInverseFillType();
      return otherPath.contains(thisBounds);
    }
    return !other.outerBounds.intersects(thisBounds);
  }
  if (other.isInverse()) {
    return false;
  }
  bool sameAA = antiAlias == other.antiAlias;
  bool sameMatrix = localToDevice == other.localToDevice;
  if (sameAA && sameMatrix) {
    if (geometry.kind() == ClipGeometry::Kind::RRect && other.geometry.kind() == ClipGeometry::Kind::RRect) {
      auto both = RRect::intersect(geometry.rrect(), other.geometry.rrect());
      if (both && *both == other.geometry.rrect()) {
        return true;
      }
    } else if (geometry.kind() == ClipGeometry::Kind::Path &&
               other.geometry.kind() == ClipGeometry::Kind::Path &&
               geometry.path().sharesRecordWith(other.geometry.path())) {
      return true;
    }
  }
  if (!geometry.isConvexClosed()) {
    return false;
  }
  Matrix inverse;
  if (!localToDevice.invert(&inverse)) {
    return false;
  }
  if (sameAA && sameMatrix) {
    return geometry.contains(other.geometry.getBounds());
  }
  if (other.localToDevice.isIdentity() && localToDevice.rectStaysRect()) {
    Rect b = other.geometry.getBounds();
    if (!sameAA) {
      b.outset(0.5f, 0.5f);
    }
    return geometry.contains(inverse.mapRect(b));
  }
  if (!sameAA) {
    return false;
  }
  Rect b = other.geometry.getBounds();
  const Point corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
  for (const auto& corner : corners) {
    float h[3];
    other.localToDevice.mapHomogeneous(corner.x, corner.y, 1, h);
    if (!(h[2] >= 1.0f / 16384.0f)) {
      return false;
    }
    Point local = inverse.mapXY(h[0] / h[2], h[1] / h[2]);
    if (!geometry.contains(local.x, local.y)) {
      return false;
    }
  }
  return true;
}

bool ClipElement::combine(const ClipElement& other) {
  if (geometry.kind() == ClipGeometry::Kind::Empty) {
    return true;
  }
  auto becomeEmpty = [this] {
    geometry.reset();
    outerBounds = Rect::MakeEmpty();
    innerBounds = Rect::MakeEmpty();
    return true;
  };
  if (other.geometry.kind() == ClipGeometry::Kind::Empty) {
    return becomeEmpty();
  }
  if (geometry.kind() == ClipGeometry::Kind::Path || other.geometry.kind() == ClipGeometry::Kind::Path ||
      !(localToDevice == other.localToDevice)) {
    return false;
  }
  if (geometry.kind() == ClipGeometry::Kind::Rect && other.geometry.kind() == ClipGeometry::Kind::Rect) {
    if (antiAlias != other.antiAlias) {
      if (!localToDevice.isIdentity()) {
        return false;
      }
      if (pixelAligned(geometry.rect())) {
        antiAlias = other.antiAlias;
      } else if (!pixelAligned(other.geometry.rect())) {
        return false;
      }
    }
    Rect r = geometry.rect();
    if (!r.intersect(other.geometry.rect())) {
      return becomeEmpty();
    }
    geometry.setRect(r);
  } else {
    if (antiAlias != other.antiAlias) {
      return false;
    }
    auto asRRect = [](const ClipGeometry& g) {
      if (g.kind() == ClipGeometry::Kind::RRect) {
        return g.rrect();
      }
      RRect rr;
      rr.setRect(g.rect());
      return rr;
    };
    auto result = RRect::intersect(asRRect(geometry), asRRect(other.geometry));
    if (!result) {
      return false;
    }
    if (result->isEmpty()) {
      return becomeEmpty();
    }
    if (result->type == RRect::Type::Rect) {
      geometry.setRect(result->rect);
    } else {
      geometry.setRRect(*result);
    }
  }
  outerBounds = intersectionOrEmpty(outerBounds, other.outerBounds);
  innerBounds = intersectionOrEmpty(innerBounds, other.innerBounds);
  return true;
}

int ClipElement::relation(const ClipElement& a, const ClipElement& b) {
  if (a.isInverse() != b.isInverse()) {
    const ClipElement& inverse = a.isInverse() ? a : b;
    const ClipElement& other = a.isInverse() ? b : a;
    Path hole = inverse.asDevicePath();
    hole.toggleInverseFillType();
    if (hole.contains(other.outerBounds)) {
      return 0;
    }
  }
  if (!a.outerBounds.intersects(b.outerBounds)) {
    return 0;
  }
  if (b.contains(a)) {
    return 1;
  }
  if (a.contains(b)) {
    return 2;
  }
  return 3;
}

ClipStack::ClipStack() : state_(std::make_shared<SharedState>()) {
  ClipSaveRecord record;
  record.bounds = kWideOpenBounds;
  record.state = ClipState::WideOpen;
  record.genID = UniqueID::Next();
  state_->records.push_back(record);
}

ClipStack::SharedState& ClipStack::writable() {
  if (state_.use_count() > 1) {
    state_ = std::make_shared<SharedState>(*state_);
  }
  return *state_;
}

void ClipStack::save() {
  writable().records.back().deferredSaveCount++;
}

bool ClipStack::materializeDeferredSave() {
  auto& s = writable();
  ClipSaveRecord& current = s.records.back();
  if (current.deferredSaveCount <= 0) {
    return false;
  }
  current.deferredSaveCount--;
  ClipSaveRecord record;
  record.startingElementIndex = s.elements.size();
  record.oldestValidIndex = current.oldestValidIndex;
  record.bounds = current.bounds;
  record.state = current.state;
  record.genID = current.genID;
  record.matrix = current.matrix;
  s.records.push_back(record);
  return true;
}

void ClipStack::restore() {
  auto& s = writable();
  ClipSaveRecord& current = s.records.back();
  if (current.deferredSaveCount > 0) {
    current.deferredSaveCount--;
    return;
  }
  if (s.records.size() == 1) {
    return;
  }
  size_t start = current.startingElementIndex;
  Matrix popped = current.matrix;
  s.elements.resize(start);
  for (auto& element : s.elements) {
    if (element.invalidatedByIndex >= static_cast<int32_t>(start)) {
      element.invalidatedByIndex = -1;
    }
  }
  s.records.pop_back();
  const Matrix& previous = s.records.back().matrix;
  if (popped != previous) {
    // Undo only what the popped record added on top of the restored record's own transform.
    Matrix inverse;
    if (popped.invert(&inverse)) {
      Matrix undo = Matrix::Concat(previous, inverse);
      for (auto& element : s.elements) {
        element.localToDevice.postConcat(undo);
        element.simplify();
      }
    }
  }
}

void ClipStack::clipRect(const Rect& rect, const Matrix& matrix, bool antiAlias) {
  clip(ClipElement(ClipGeometry(rect), matrix, antiAlias));
}

void ClipStack::clipRRect(const RRect& rrect, const Matrix& matrix, bool antiAlias) {
  clip(ClipElement(ClipGeometry(rrect), matrix, antiAlias));
}

void ClipStack::clipPath(const Path& path, const Matrix& matrix, bool antiAlias) {
  clip(ClipElement(ClipGeometry(path), matrix, antiAlias));
}

void ClipStack::clip(ClipElement element) {
  element.invalidatedByIndex = -1;
  element.simplify();
  bool materialized = materializeDeferredSave();
  auto& s = *state_;
  bool changed = addElement(s.records.back(), std::move(element));
  if (materialized && !changed) {
    s.records.pop_back();
    s.records.back().deferredSaveCount++;
  }
}

bool ClipStack::addElement(ClipSaveRecord& record, ClipElement element) {
  if (record.state == ClipState::Empty) {
    return false;
  }
  if (element.geometry.kind() == ClipGeometry::Kind::Empty) {
    record.state = ClipState::Empty;
    record.genID = UniqueID::Next();
    return true;
  }
  if (record.state == ClipState::WideOpen) {
    replaceWithElement(record, std::move(element));
    return true;
  }
  ClipElement boundsElement(ClipGeometry(record.bounds), Matrix::I(), false);
  boundsElement.simplify();
  switch (ClipElement::relation(boundsElement, element)) {
    case 0:
      record.state = ClipState::Empty;
      record.genID = UniqueID::Next();
      return true;
    case 1:
      return false;
    default:
      return appendElement(record, std::move(element));
  }
}

void ClipStack::replaceWithElement(ClipSaveRecord& record, ClipElement element) {
  auto& elements = state_->elements;
  elements.resize(record.startingElementIndex);
  record.bounds = element.outerBounds;
  record.state = stateOf(element);
  elements.push_back(std::move(element));
  record.oldestValidIndex = elements.size() - 1;
  record.genID = UniqueID::Next();
}

bool ClipStack::appendElement(ClipSaveRecord& record, ClipElement element) {
  auto& elements = state_->elements;
  const auto start = static_cast<int64_t>(record.startingElementIndex);
  const auto invalidator = static_cast<int32_t>(record.startingElementIndex);
  int64_t youngestValid = start - 1;
  int64_t oldestValid = static_cast<int64_t>(elements.size());
  int64_t targetSlot = -1;
  bool anyValid = false;
  // Elements invalidated by this walk, restored when the walk ends without a change.
  std::vector<size_t> invalidatedHere;
  auto invalidate = [&](ClipElement& e, size_t index, bool existing) {
    e.invalidatedByIndex = invalidator;
    if (existing) invalidatedHere.push_back(index);
  };
  for (int64_t i = static_cast<int64_t>(elements.size()) - 1;
       i >= static_cast<int64_t>(record.oldestValidIndex); --i) {
    ClipElement& existing = elements[static_cast<size_t>(i)];
    if (!existing.isValid()) {
      continue;
    }
    switch (ClipElement::relation(existing, element)) {
      case 0:
        invalidate(existing, static_cast<size_t>(i), true);
        invalidate(element, 0, false);
        break;
      case 1:
        invalidate(element, 0, false);
        break;
      case 2:
        invalidate(existing, static_cast<size_t>(i), true);
        break;
      default:
        if (element.combine(existing)) {
          invalidate(existing, static_cast<size_t>(i), true);
          if (element.geometry.kind() == ClipGeometry::Kind::Empty) {
            invalidate(element, 0, false);
          }
        }
        break;
    }
    if (!element.isValid()) {
      if (existing.isValid()) {
        for (size_t index : invalidatedHere) {
          elements[index].invalidatedByIndex = -1;
        }
        return false;
      }
      record.state = ClipState::Empty;
      record.genID = UniqueID::Next();
      return true;
    }
    if (!existing.isValid()) {
      if (i >= start) {
        targetSlot = i;
      }
    } else {
      anyValid = true;
      youngestValid = std::max(youngestValid, i);
      oldestValid = std::min(oldestValid, i);
    }
  }
  record.state = anyValid ? ClipState::Complex : stateOf(element);
  int64_t slot = targetSlot >= 0 ? targetSlot : static_cast<int64_t>(elements.size());
  record.oldestValidIndex = static_cast<size_t>(std::min(oldestValid, slot));
  Rect bounds = record.bounds;
  if (bounds.intersect(element.outerBounds)) {
    record.bounds = bounds;
  }
  record.genID = UniqueID::Next();
  if (targetSlot >= 0 && targetSlot <= youngestValid) {
    elements.resize(static_cast<size_t>(youngestValid + 1));
    elements[static_cast<size_t>(targetSlot)] = std::move(element);
  } else {
    elements.resize(static_cast<size_t>(youngestValid + 2));
    elements.back() = std::move(element);
  }
  return true;
}

bool ClipStack::transform(const Matrix& matrix) {
  if (matrix.isIdentity()) {
    return true;
  }
  Matrix accumulated = Matrix::Concat(matrix, currentRecord().matrix);
  if (!accumulated.invert(nullptr)) {
    return false;
  }
  materializeDeferredSave();
  auto& s = writable();
  ClipSaveRecord& record = s.records.back();
  bool becameEmpty = false;
  for (size_t i = 0; i < s.elements.size(); ++i) {
    auto& element = s.elements[i];
    element.localToDevice.postConcat(matrix);
    element.simplify();
    if (element.isValid() && i >= record.oldestValidIndex &&
        element.geometry.kind() == ClipGeometry::Kind::Empty) {
      becameEmpty = true;
    }
  }
  record.matrix = accumulated;
  if (record.state != ClipState::WideOpen) {
    record.bounds = matrix.mapRect(record.bounds);
  }
  if (becameEmpty) {
    record.state = ClipState::Empty;
  } else if (record.state == ClipState::DeviceRect && !matrix.rectStaysRect()) {
    record.state = ClipState::Complex;
  }
  record.genID = UniqueID::Next();
  return true;
}

bool ClipStack::asRect(const Matrix* matrix, Rect* rectOut) const {
  const ClipSaveRecord& record = currentRecord();
  switch (record.state) {
    case ClipState::Empty:
    case ClipState::Complex:
      return false;
    case ClipState::WideOpen:
      *rectOut = Rect::MakeEmpty();
      return true;
    case ClipState::DeviceRect:
      break;
  }
  const auto& elements = state_->elements;
  if (elements.empty()) {
    return false;
  }
  const ClipElement& last = elements.back();
  if (!last.isValid() || last.geometry.kind() != ClipGeometry::Kind::Rect ||
      !last.localToDevice.isIdentity()) {
    return false;
  }
  if (last.antiAlias) {
    const Rect& r = last.geometry.rect();
    for (float edge : {r.left, r.top, r.right, r.bottom}) {
      if (std::fabs(edge - std::round(edge)) > 0.001f) {
        return false;
      }
    }
  }
  Rect result = record.bounds;
  if (matrix != nullptr) {
    if (!matrix->rectStaysRect()) {
      return false;
    }
    result = matrix->mapRect(result);
  }
  *rectOut = result;
  return true;
}

Path ClipStack::asPath() const {
  Path result;
  result.setFillType(PathFillType::InverseWinding);
  const auto& record = currentRecord();
  const auto& elements = state_->elements;
  for (size_t i = record.oldestValidIndex; i < elements.size(); ++i) {
    if (elements[i].isValid()) {
      result.addPath(elements[i].asDevicePath(), PathOp::Intersect);
    }
  }
  return result;
}

}  // namespace vexa
