#include "dataproc/src/placement/empty_regions.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "dataproc/src/node_types.h"
#include "dataproc/src/styles/style_nodes.h"
#include "dataproc/src/tree/node_geometry.h"
#include "entity/src/nodes/node_reads.h"

namespace dataproc {

namespace {

constexpr uint32_t kVisible = 6;
constexpr uint32_t kOpacity = 8;
constexpr uint32_t kStrokeWeight = 15;
constexpr uint32_t kStyleIdForFill = 19;
constexpr uint32_t kStyleIdForStrokeFill = 20;
constexpr uint32_t kFillPaints = 21;
constexpr uint32_t kStrokePaints = 22;
constexpr uint32_t kStackMode = 58;
constexpr uint32_t kPaddingLeft = 60;
constexpr uint32_t kPaddingTop = 61;
constexpr uint32_t kPrimarySizing = 62;
constexpr uint32_t kCounterSizing = 63;
constexpr uint32_t kPrimaryAlignItems = 64;
constexpr uint32_t kPaddingRight = 67;
constexpr uint32_t kPaddingBottom = 68;
constexpr uint32_t kStackPositioning = 70;

constexpr float kMergeEpsilon = 0.01f;
constexpr size_t kMaxCells = 16384;
constexpr int kFallbackLines = 128;
constexpr float kMinSide = 48;
constexpr float kMinRatio = 0.15f;
constexpr size_t kMaxCandidates = 64;
constexpr size_t kMaxRegions = 3;

bool readWord(const NodePtr& node, uint32_t field, uint32_t& word) {
  auto view = node->propertyView();
  return view && view->has(field, true) && view->getInto(field, word);
}

uint32_t intField(const NodePtr& node, uint32_t field) {
  uint32_t word = 0;
  return readWord(node, field, word) ? word : 0;
}

bool hasField(const NodePtr& node, uint32_t field) {
  uint32_t word;
  return readWord(node, field, word);
}

float floatField(const NodePtr& node, uint32_t field) {
  uint32_t word = 0;
  if (!readWord(node, field, word)) return 0;
  float value;
  std::memcpy(&value, &word, 4);
  return value;
}

bool isVisible(const NodePtr& node) {
  return hasField(node, kVisible) && intField(node, kVisible) != 0;
}
bool isOpaqueEnough(const NodePtr& node) {
  return hasField(node, kOpacity) && floatField(node, kOpacity) > 0;
}

float area(const vexa::Rect& r) {
  return std::max(r.right - r.left, 0.0f) * std::max(r.bottom - r.top, 0.0f);
}

float intersectionArea(const vexa::Rect& a, const vexa::Rect& b) {
  float w = std::min(a.right, b.right) - std::max(a.left, b.left);
  float h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

bool similar(const vexa::Rect& a, float areaA, const vexa::Rect& b, float areaB) {
  float m = std::min(areaA, areaB);
  return m > 0 && intersectionArea(a, b) / m >= 0.5f;
}

// Sorted, with values closer than the epsilon to the last kept one merged.
std::vector<float> gridLines(std::vector<float> values) {
  std::sort(values.begin(), values.end());
  std::vector<float> out;
  for (float v : values)
    if (out.empty() || v - out.back() > kMergeEpsilon) out.push_back(v);
  return out;
}

std::vector<float> uniformLines(float from, float to) {
  std::vector<float> out(kFallbackLines + 1);
  for (int i = 0; i <= kFallbackLines; ++i) out[i] = from + float(i) * (to - from) * 0.0078125f;
  return out;
}

bool near(float a, float b) {
  return std::abs(a - b) <= kMergeEpsilon;
}

EmptyRegionKind kindOf(const vexa::Rect& r, const vexa::Rect& box, const ContainerLayoutFacts& facts) {
  const float boxW = box.right - box.left, boxH = box.bottom - box.top;
  if (boxW > 0 && (r.right - r.left) / boxW >= kMinRatio && facts.spreadsHorizontally &&
      lies_in_distribution_gap(r, facts, LayoutAxis::Horizontal))
    return EmptyRegionKind::DistributionGap;
  if (boxH > 0 && (r.bottom - r.top) / boxH >= kMinRatio && facts.spreadsVertically &&
      lies_in_distribution_gap(r, facts, LayoutAxis::Vertical))
    return EmptyRegionKind::DistributionGap;
  bool left = near(r.left, box.left), right = near(r.right, box.right);
  bool top = near(r.top, box.top), bottom = near(r.bottom, box.bottom);
  if (left && right && top && bottom)
    return facts.widthHugs && facts.heightHugs ? EmptyRegionKind::Balanced : EmptyRegionKind::FixedSideSlack;
  bool balanced = (facts.widthHugs || left == right) && (facts.heightHugs || top == bottom);
  return balanced ? EmptyRegionKind::Balanced : EmptyRegionKind::FixedSideSlack;
}

bool anyPaintShows(const entity::PaintList& paints) {
  return std::any_of(paints.begin(), paints.end(), [](const std::shared_ptr<Schema::Paint>& p) {
    return p && p->visible() && *p->visible() && p->opacity() && *p->opacity() > 0;
  });
}

// The fills of the style the reference field names, else the node's own list of `ownField`.
entity::PaintList paintsOf(const NodePtr& node, uint32_t styleField, uint32_t ownField,
                           const std::shared_ptr<ITree>& tree) {
  auto pools = entity::globalEntityPools();
  if (!pools) return {};
  uint32_t word;
  if (readWord(node, styleField, word)) {
    if (NodePtr style =
            resolve_style_node(entity::resolve<Schema::StyleId>(*pools, styleField, word), tree)) {
      uint32_t fills;
      return readWord(style, kFillPaints, fills)
                 ? entity::resolveList<Schema::Paint>(*pools, kFillPaints, fills)
                 : entity::PaintList{};
    }
  }
  return readWord(node, ownField, word) ? entity::resolveList<Schema::Paint>(*pools, ownField, word)
                                        : entity::PaintList{};
}

bool carriesPaints(uint32_t type) {
  switch (type) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 25:
    case 32:
      return true;
    default:
      return false;
  }
}

bool isAnalysedContainer(uint32_t type) {
  return type == 4 || type == 15 || type == 16 || type == 32;
}

ContainerLayoutFacts layoutFacts(const NodePtr& container) {
  ContainerLayoutFacts facts;
  facts.paddingLeft = std::max(floatField(container, kPaddingLeft), 0.0f);
  facts.paddingTop = std::max(floatField(container, kPaddingTop), 0.0f);
  facts.paddingRight = std::max(floatField(container, kPaddingRight), 0.0f);
  facts.paddingBottom = std::max(floatField(container, kPaddingBottom), 0.0f);
  uint32_t mode = intField(container, kStackMode);
  if (mode != 0) {
    bool primaryHug = intField(container, kPrimarySizing) != 0;
    bool counterHug = intField(container, kCounterSizing) != 0;
    uint32_t align = intField(container, kPrimaryAlignItems);
    bool spread = hasField(container, kPrimaryAlignItems) && (align == 4 || align == 3);
    if (mode == 1) {
      facts.widthHugs = primaryHug;
      facts.heightHugs = counterHug;
      facts.spreadsHorizontally = spread;
    } else if (mode == 2) {
      facts.widthHugs = counterHug;
      facts.heightHugs = primaryHug;
      facts.spreadsVertically = spread;
    }
  }
  return facts;
}

void analyseContainer(const std::shared_ptr<NodeTree>& tree, const NodePtr& container,
                      std::vector<ContainerEmptyRegionAnalysis>& out) {
  ContainerLayoutFacts facts = layoutFacts(container);
  vexa::Point size = entity::getNodeSize(container);
  vexa::Rect box;
  box.left = facts.paddingLeft;
  box.top = facts.paddingTop;
  box.right = box.left + std::max(size.x - facts.paddingLeft - facts.paddingRight, 0.0f);
  box.bottom = box.top + std::max(size.y - facts.paddingTop - facts.paddingBottom, 0.0f);

  std::vector<vexa::Rect> obstacles;
  ChildList children = tree->getChildren(container);
  for (uint64_t i = 0; i < children.size(); ++i) {
    NodePtr child = children.at(i);
    if (!child || !isVisible(child) || !isOpaqueEnough(child)) continue;
    vexa::Rect bounds = entity::getNodeBoundsInParent(child);
    bool absolute = hasField(child, kStackPositioning) && intField(child, kStackPositioning) == 1;
    if (!absolute) facts.flowRects.push_back(bounds);
    if (has_visible_content(child, tree)) obstacles.push_back(bounds);
  }
  std::vector<LargeEmptyRegion> regions = find_large_empty_regions(box, obstacles, facts);
  if (regions.empty()) return;
  vexa::Matrix absolute = NodeBounding(container, tree).absoluteTransform();
  for (LargeEmptyRegion& region : regions) region.absoluteRect = absolute.mapRect(region.rect);
  out.push_back({container->nodeId(), std::move(regions)});
}

}  // namespace

std::vector<ContainerEmptyRegionAnalysis> analyze_container_empty_regions(
    const std::shared_ptr<NodeTree>& tree, const NodePtr& root, int maxDepth) {
  std::vector<ContainerEmptyRegionAnalysis> out;
  if (!tree || !root || maxDepth < 0) return out;
  std::function<void(const NodePtr&, int)> visit = [&](const NodePtr& node, int depth) {
    if (!node || depth >= maxDepth) return;
    ChildList children = tree->getChildren(node);
    if (isAnalysedContainer(nodeTypeOf(node)) && !children.empty()) analyseContainer(tree, node, out);
    for (uint64_t i = 0; i < children.size(); ++i) visit(children.at(i), depth + 1);
  };
  visit(root, 0);
  return out;
}

std::vector<LargeEmptyRegion> find_large_empty_regions(const vexa::Rect& box,
                                                       const std::vector<vexa::Rect>& obstacles,
                                                       const ContainerLayoutFacts& facts) {
  const float width = std::max(box.right - box.left, 0.0f);
  const float height = std::max(box.bottom - box.top, 0.0f);
  const float boxArea = width * height;
  if (!(boxArea > 0)) return {};

  std::vector<vexa::Rect> kept;
  std::vector<float> xs{box.left, box.right}, ys{box.top, box.bottom};
  for (const vexa::Rect& o : obstacles) {
    vexa::Rect c = vexa::Rect::MakeLTRB(std::max(o.left, box.left), std::max(o.top, box.top),
                                        std::min(o.right, box.right), std::min(o.bottom, box.bottom));
    if (!(c.right > c.left) || !(c.bottom > c.top)) continue;
    kept.push_back(c);
    xs.push_back(c.left);
    xs.push_back(c.right);
    ys.push_back(c.top);
    ys.push_back(c.bottom);
  }
  xs = gridLines(std::move(xs));
  ys = gridLines(std::move(ys));
  if (xs.size() < 2 || ys.size() < 2) return {};
  size_t nx = xs.size() - 1, ny = ys.size() - 1;
  if (nx * ny > kMaxCells) {
    xs = uniformLines(box.left, box.right);
    ys = uniformLines(box.top, box.bottom);
    nx = ny = kFallbackLines;
  }

  std::vector<bool> occupied(nx * ny, false);
  for (size_t r = 0; r < ny; ++r)
    for (size_t c = 0; c < nx; ++c)
      for (const vexa::Rect& o : kept)
        if (xs[c] < o.right && o.left < xs[c + 1] && ys[r] < o.bottom && o.top < ys[r + 1]) {
          occupied[c + r * nx] = true;
          break;
        }

  const float minWidth = std::max(2 * std::max(facts.paddingLeft, facts.paddingRight), kMinSide);
  const float minHeight = std::max(2 * std::max(facts.paddingTop, facts.paddingBottom), kMinSide);
  struct Candidate {
    vexa::Rect rect;
    float area;
  };
  std::vector<Candidate> candidates;
  auto offer = [&](const vexa::Rect& rect) {
    float w = rect.right - rect.left, h = rect.bottom - rect.top;
    float a = area(rect);
    if (w < minWidth || h < minHeight || a / boxArea < kMinRatio) return;
    for (Candidate& entry : candidates) {
      if (similar(entry.rect, entry.area, rect, a)) {
        if (a > entry.area) entry = {rect, a};
        return;
      }
    }
    if (candidates.size() < kMaxCandidates) {
      candidates.push_back({rect, a});
      return;
    }
    auto smallest = std::min_element(candidates.begin(), candidates.end(),
                                     [](const Candidate& x, const Candidate& y) { return x.area < y.area; });
    if (a > smallest->area) *smallest = {rect, a};
  };
  std::vector<bool> free(nx);
  for (size_t r0 = 0; r0 < ny; ++r0) {
    std::fill(free.begin(), free.end(), true);
    for (size_t r1 = r0; r1 < ny; ++r1) {
      for (size_t c = 0; c < nx; ++c) free[c] = free[c] && !occupied[c + r1 * nx];
      for (size_t c = 0; c < nx;) {
        if (!free[c]) {
          ++c;
          continue;
        }
        size_t c1 = c;
        while (c1 < nx && free[c1]) ++c1;
        offer(vexa::Rect::MakeLTRB(xs[c], ys[r0], xs[c1], ys[r1 + 1]));
        c = c1;
      }
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.area > y.area; });
  std::vector<LargeEmptyRegion> regions;
  for (const Candidate& candidate : candidates) {
    bool repeated = std::any_of(regions.begin(), regions.end(), [&](const LargeEmptyRegion& region) {
      return similar(region.rect, area(region.rect), candidate.rect, candidate.area);
    });
    if (repeated) continue;
    regions.push_back(
        {candidate.rect, candidate.rect, candidate.area / boxArea, kindOf(candidate.rect, box, facts)});
    if (regions.size() == kMaxRegions) break;
  }
  return regions;
}

bool lies_in_distribution_gap(const vexa::Rect& region, const ContainerLayoutFacts& facts, LayoutAxis axis) {
  if (facts.flowRects.size() < 2) return false;
  const bool horizontal = axis == LayoutAxis::Horizontal;
  std::vector<std::pair<float, float>> spans;
  for (const vexa::Rect& r : facts.flowRects)
    spans.emplace_back(horizontal ? r.left : r.top, horizontal ? r.right : r.bottom);
  std::sort(spans.begin(), spans.end());
  const float start = horizontal ? region.left : region.top;
  const float end = horizontal ? region.right : region.bottom;
  for (size_t i = 1; i < spans.size(); ++i) {
    float gapStart = spans[i - 1].second, gapEnd = spans[i].first;
    if (gapStart < gapEnd && start >= gapStart - kMergeEpsilon && end <= gapEnd + kMergeEpsilon) return true;
  }
  return false;
}

bool has_visible_content(const NodePtr& node, const std::shared_ptr<ITree>& tree) {
  if (!node) return false;
  const uint32_t type = nodeTypeOf(node);
  if (!is_scene_node_type(Schema::NodeType(type)) || !isVisible(node) || !isOpaqueEnough(node)) return false;
  if (carriesPaints(type)) {
    if (anyPaintShows(paintsOf(node, kStyleIdForFill, kFillPaints, tree))) return true;
    if (floatField(node, kStrokeWeight) > 0)
      return anyPaintShows(paintsOf(node, kStyleIdForStrokeFill, kStrokePaints, tree));
    return false;
  }
  if (!tree) return false;
  ChildList children = tree->getChildren(node);
  for (uint64_t i = 0; i < children.size(); ++i)
    if (has_visible_content(children.at(i), tree)) return true;
  return false;
}

NodePtr resolve_style_node(const std::shared_ptr<const Schema::StyleId>& styleId,
                           const std::shared_ptr<ITree>& tree) {
  if (!styleId || !tree) return nullptr;
  entity::NodeIdPtr id = entity::resolveIdRef(tree, styleId);
  return id ? tree->getNodeImpl(id) : nullptr;
}

}  // namespace dataproc
