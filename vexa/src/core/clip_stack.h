#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "vexa/src/core/clip_geometry.h"
#include "vexa/src/core/matrix.h"

namespace vexa {

enum class ClipState : int32_t { Empty = 0, WideOpen = 1, DeviceRect = 2, Complex = 3 };

// One clip operation.
struct ClipElement {
  ClipGeometry geometry;
  Matrix localToDevice;
  Rect outerBounds;  // device pixels the element may touch, rounded outwards
  Rect innerBounds;  // device pixels entirely inside the element, rounded inwards; empty if unknown
  bool antiAlias = false;
  // -1 while valid; otherwise the starting element index of the save record that made it redundant.
  int32_t invalidatedByIndex = -1;

  ClipElement() = default;
  ClipElement(ClipGeometry geometry, const Matrix& matrix, bool antiAlias);

  bool isValid() const { return invalidatedByIndex < 0; }
  bool isInverse() const;
  // Maps rectangles and rounded rectangles into device space when the matrix allows, then
  // recomputes the bounds; an element without outer bounds becomes empty.
  void simplify();
  void computeBounds();
  Path asDevicePath() const;
  // Every pixel of other lies inside this element.
  bool contains(const ClipElement& other) const;
  // This element absorbs other (their intersection); false when it cannot be expressed.
  bool combine(const ClipElement& other);
  // 0 disjoint, 1 b contains a, 2 a contains b, 3 overlap.
  static int relation(const ClipElement& a, const ClipElement& b);
};

struct ClipSaveRecord {
  size_t startingElementIndex = 0;
  size_t oldestValidIndex = 0;
  Rect bounds;
  ClipState state = ClipState::WideOpen;
  uint32_t genID = 0;
  int32_t deferredSaveCount = 0;
  Matrix matrix;
};

// The clip of a canvas: the intersection of everything clipped since creation, with save and
// restore. A value with copy-on-write sharing; one stack is used by one thread at a time, while
// copies may live on other threads.
class ClipStack {
 public:
  ClipStack();

  void save();
  void restore();
  void clipRect(const Rect& rect, const Matrix& matrix, bool antiAlias);
  void clipRRect(const RRect& rrect, const Matrix& matrix, bool antiAlias);
  void clipPath(const Path& path, const Matrix& matrix, bool antiAlias);
  // Maps the whole clip; false (nothing changed) when the accumulated matrix is not invertible.
  bool transform(const Matrix& matrix);
  // The clip as one path; callers handle the empty and wide-open states first.
  Path asPath() const;
  // Whether the clip is wide open (rectOut (0, 0, 0, 0)) or exactly one device rectangle on whole
  // pixels (rectOut its bounds, mapped by `matrix` when given, which must keep rectangles
  // rectangular).
  bool asRect(const Matrix* matrix, Rect* rectOut) const;

  const ClipSaveRecord& currentRecord() const { return state_->records.back(); }
  ClipState state() const { return currentRecord().state; }
  const Rect& bounds() const { return currentRecord().bounds; }
  uint32_t genID() const { return currentRecord().genID; }
  const std::vector<ClipElement>& elements() const { return state_->elements; }
  size_t recordCount() const { return state_->records.size(); }

 private:
  struct SharedState {
    std::vector<ClipElement> elements;
    std::deque<ClipSaveRecord> records;
  };

  SharedState& writable();
  void clip(ClipElement element);
  bool materializeDeferredSave();
  bool addElement(ClipSaveRecord& record, ClipElement element);
  void replaceWithElement(ClipSaveRecord& record, ClipElement element);
  bool appendElement(ClipSaveRecord& record, ClipElement element);

  std::shared_ptr<SharedState> state_;
};

}  // namespace vexa
