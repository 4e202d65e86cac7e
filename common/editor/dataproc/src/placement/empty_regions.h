#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/src/tree/tree.h"
#include "schema_gen/schema.h"
#include "vexa/src/core/rect.h"

namespace dataproc {

// What in a container's layout accounts for an empty region.
enum class EmptyRegionKind : uint8_t { FixedSideSlack = 0, Balanced = 1, DistributionGap = 2 };

struct LargeEmptyRegion {
  vexa::Rect rect;          // in the container's own space
  vexa::Rect absoluteRect;  // bounds of rect mapped by the container's absolute transform
  float areaRatio = 0;      // of the content box
  EmptyRegionKind kind = EmptyRegionKind::FixedSideSlack;
};

struct ContainerEmptyRegionAnalysis {
  entity::NodeIdPtr containerId;
  std::vector<LargeEmptyRegion> regions;  // largest first, at most three
};

struct ContainerLayoutFacts {
  bool widthHugs = false;
  bool heightHugs = false;
  bool spreadsHorizontally = false;
  bool spreadsVertically = false;
  std::vector<vexa::Rect> flowRects;
  float paddingLeft = 0;
  float paddingTop = 0;
  float paddingRight = 0;
  float paddingBottom = 0;
};

enum class LayoutAxis : uint8_t { Horizontal, Vertical };

// Finds, for every frame-like container of the subtree down to maxDepth levels, the large
// rectangles of its content box that hold no visible content. Reads the document only.
std::vector<ContainerEmptyRegionAnalysis> analyze_container_empty_regions(
    const std::shared_ptr<NodeTree>& tree, const NodePtr& root, int maxDepth);
// The regions of one content box among the obstacles (absoluteRect still equals rect).
std::vector<LargeEmptyRegion> find_large_empty_regions(const vexa::Rect& box,
                                                       const std::vector<vexa::Rect>& obstacles,
                                                       const ContainerLayoutFacts& facts);
// Whether the region lies between two consecutive flow children along the axis.
bool lies_in_distribution_gap(const vexa::Rect& region, const ContainerLayoutFacts& facts, LayoutAxis axis);
// Whether the node (or, for a type without paints, one of its children) shows anything.
bool has_visible_content(const NodePtr& node, const std::shared_ptr<ITree>& tree);
// The node a style reference names, or empty.
NodePtr resolve_style_node(const std::shared_ptr<const Schema::StyleId>& styleId,
                           const std::shared_ptr<ITree>& tree);

}  // namespace dataproc
