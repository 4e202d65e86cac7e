#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "dataproc/src/tree/tree.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace ui {

// One handle of an auto-layout container: its kind, three values describing it, its centre in
// the container's coordinates, whether it is turned (its hit box is then wide rather than high),
// the size it stands for and a flag byte.
struct AutoLayoutHandleEntry {
  uint8_t kind = 0;
  int32_t values[3] = {0, 0, 0};
  float centerX = 0;
  float centerY = 0;
  bool turned = false;
  float value = 0;
  uint8_t flag = 0;
};

struct AutoLayoutArea {
  bool present = false;
  vexa::Rect rect = vexa::Rect::MakeEmpty();
};

// What the canvas shows of one auto-layout container, in the container's own coordinates.
struct AutoLayoutHandleSet {
  std::shared_ptr<const entity::NodeId> container;
  bool horizontal = false;
  bool wraps = false;
  bool itemGapFlag = false;
  bool rowGapFlag = false;
  float itemGap = 0;
  float width = 0;
  float height = 0;
  // Top, right, bottom, left.
  AutoLayoutArea paddings[4];
  std::vector<vexa::Rect> itemGaps;
  std::vector<vexa::Rect> rowGaps;
  std::vector<vexa::Rect> children;
  std::vector<vexa::Rect> absoluteChildren;
  std::vector<AutoLayoutHandleEntry> handles;
  vexa::Matrix transform;
};

// What lies under the pointer in one container.
struct AutoLayoutHit {
  std::shared_ptr<const entity::NodeId> container;
  bool hovering = false;
  bool overAbsoluteChild = false;
  uint8_t hoverKind = 0;
  std::optional<AutoLayoutHandleEntry> hoveredHandle;
};

// The node when it is an auto-layout container, else empty.
dataproc::NodePtr autoLayoutContainerOf(const dataproc::NodePtr& node);

// One handle set per auto-layout container of the list, in list order; none without a tree. A
// zoom of 0 or less counts as 1. The set holds the paddings from the container's padding fields,
// its children's rectangles (absolutely positioned ones apart), the gaps between consecutive
// laid-out children of a layout that does not wrap, and the container's transform to the canvas.
std::vector<AutoLayoutHandleSet> buildAutoLayoutHandleSets(const std::shared_ptr<dataproc::ITree>& tree,
                                                           const std::vector<dataproc::NodePtr>& nodes,
                                                           float zoom);

// The handle, gap or padding of the set under the canvas point; cleared when the point does not
// lie more than 1/zoom inside the container. The pair modifier joins opposite paddings (5, 6);
// with the all modifier too every padding becomes 7.
AutoLayoutHit hitTestAutoLayoutHandles(const AutoLayoutHandleSet& set, vexa::Point at, float zoom, bool pair,
                                       bool all);

// Where the value label of the kind goes on the canvas: centred over the padding's box (or the
// matching edge of the container without one) for kinds 1 to 4, over the container's box for the
// others; at the box's top, or its bottom for the bottom padding.
vexa::Point autoLayoutLabelAnchor(const AutoLayoutHandleSet& set, uint8_t kind);

struct AutoLayoutHandleValue {
  float value = 0;
  uint8_t flag = 0;
};
// The value a kind stands for in the container: a padding (never below 0, flag 0), the item gap
// (with the set's item-gap flag) or the row gap (never below 0, the item gap when not finite, with
// the set's row-gap flag). Zero for an empty node.
AutoLayoutHandleValue autoLayoutHandleValue(const AutoLayoutHandleSet& set, const dataproc::NodePtr& node,
                                            uint8_t kind);

}  // namespace ui
