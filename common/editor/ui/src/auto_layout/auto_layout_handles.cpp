#include "ui/src/auto_layout/auto_layout_handles.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "dataproc/src/tree/node_geometry.h"
#include "foundation/src/utils/auto_layout_container.h"

namespace ui {
namespace {

constexpr uint32_t kSpacingField = 59;
constexpr uint32_t kLeftPaddingField = 60;
constexpr uint32_t kTopPaddingField = 61;
constexpr uint32_t kRightPaddingField = 67;
constexpr uint32_t kBottomPaddingField = 68;
constexpr uint32_t kStackModeField = 58;
constexpr uint32_t kPositioningField = 70;
constexpr uint32_t kWrapField = 72;
constexpr uint32_t kCounterSpacingField = 73;

std::optional<uint32_t> word(const dataproc::NodePtr& node, uint32_t field) {
  entity::PropertyReaderPtr view = node ? node->propertyView() : nullptr;
  uint32_t w;
  if (!view || !view->getInto(field, w)) return std::nullopt;
  return w;
}

std::optional<float> floatField(const dataproc::NodePtr& node, uint32_t field) {
  std::optional<uint32_t> w = word(node, field);
  if (!w) return std::nullopt;
  return std::bit_cast<float>(*w);
}

bool positive(const vexa::Rect& r) {
  return r.width() > 0 && r.height() > 0;
}

float effectiveZoom(float zoom) {
  return zoom > 0 ? zoom : 1.0f;
}

uint8_t withModifiers(uint8_t kind, bool pair, bool all) {
  if (kind < 1 || kind > 4 || !pair) return kind;
  if (all) return 7;
  return (kind == 1 || kind == 3) ? 6 : 5;
}

AutoLayoutHandleSet buildSet(const std::shared_ptr<dataproc::ITree>& tree, const dataproc::NodePtr& node) {
  AutoLayoutHandleSet set;
  set.container = node->nodeId();
  const uint32_t mode = word(node, kStackModeField).value_or(0);
  set.horizontal = mode == 1;
  set.wraps = mode == 1 && word(node, kWrapField).value_or(0) == 1;
  set.itemGap = floatField(node, kSpacingField).value_or(0);
  const vexa::Point size = entity::getNodeSize(node);
  set.width = size.x;
  set.height = size.y;
  const uint32_t paddingFields[4] = {kTopPaddingField, kRightPaddingField, kBottomPaddingField,
                                     kLeftPaddingField};
  float padding[4];
  for (int i = 0; i < 4; ++i) {
    std::optional<float> value = floatField(node, paddingFields[i]);
    set.paddings[i].present = value.has_value();
    padding[i] = value && std::isfinite(*value) ? std::max(*value, 0.0f) : 0.0f;
  }
  set.paddings[0].rect = vexa::Rect::MakeXYWH(0, 0, set.width, padding[0]);
  set.paddings[1].rect = vexa::Rect::MakeXYWH(set.width - padding[1], 0, padding[1], set.height);
  set.paddings[2].rect = vexa::Rect::MakeXYWH(0, set.height - padding[2], set.width, padding[2]);
  set.paddings[3].rect = vexa::Rect::MakeXYWH(0, 0, padding[3], set.height);

  for (const dataproc::NodePtr& child : tree->getChildren(node).toVector()) {
    if (!child) continue;
    const vexa::Rect box = entity::getNodeBoundsInParent(child);
    (word(child, kPositioningField).value_or(0) == 1 ? set.absoluteChildren : set.children).push_back(box);
  }
  if (!set.wraps && set.children.size() > 1) {
    std::vector<vexa::Rect> items = set.children;
    auto start = [&](const vexa::Rect& r) { return set.horizontal ? r.left : r.top; };
    std::sort(items.begin(), items.end(),
              [&](const vexa::Rect& a, const vexa::Rect& b) { return start(a) < start(b); });
    for (size_t i = 0; i + 1 < items.size(); ++i) {
      set.itemGaps.push_back(
          set.horizontal
              ? vexa::Rect::MakeLTRB(items[i].right, padding[0], items[i + 1].left, set.height - padding[2])
              : vexa::Rect::MakeLTRB(padding[3], items[i].bottom, set.width - padding[1], items[i + 1].top));
    }
  }
  set.transform = dataproc::NodeBounding(node, tree).absoluteTransform();
  return set;
}

}  // namespace

dataproc::NodePtr autoLayoutContainerOf(const dataproc::NodePtr& node) {
  return foundation::isAutoLayoutContainer(node) ? node : nullptr;
}

std::vector<AutoLayoutHandleSet> buildAutoLayoutHandleSets(const std::shared_ptr<dataproc::ITree>& tree,
                                                           const std::vector<dataproc::NodePtr>& nodes,
                                                           float) {
  std::vector<AutoLayoutHandleSet> sets;
  if (!tree) return sets;
  for (const dataproc::NodePtr& node : nodes) {
    if (autoLayoutContainerOf(node)) sets.push_back(buildSet(tree, node));
  }
  return sets;
}

AutoLayoutHit hitTestAutoLayoutHandles(const AutoLayoutHandleSet& set, vexa::Point at, float zoom, bool pair,
                                       bool all) {
  AutoLayoutHit hit;
  zoom = effectiveZoom(zoom);
  vexa::Matrix inverse;
  if (!set.transform.invert(&inverse)) return hit;
  const vexa::Point p = inverse.mapXY(at.x, at.y);
  const float margin = 1.0f / zoom;
  if (!(p.x > margin && p.y > margin && p.x < set.width - margin && p.y < set.height - margin)) return hit;
  hit.container = set.container;
  hit.hovering = true;
  for (const AutoLayoutHandleEntry& handle : set.handles) {
    const float w = (handle.turned ? 24.0f : 12.0f) / zoom;
    const float h = (handle.turned ? 12.0f : 24.0f) / zoom;
    if (vexa::Rect::MakeXYWH(handle.centerX - w / 2, handle.centerY - h / 2, w, h).contains(p.x, p.y)) {
      hit.hoveredHandle = handle;
      hit.hoverKind = withModifiers(handle.kind, pair, all);
      return hit;
    }
  }
  auto inAny = [&](const std::vector<vexa::Rect>& rects, bool needPositive) {
    return std::any_of(rects.begin(), rects.end(), [&](const vexa::Rect& r) {
      return (!needPositive || positive(r)) && r.contains(p.x, p.y);
    });
  };
  uint8_t kind = 0;
  if (inAny(set.children, false)) {
    kind = 0;
  } else if (inAny(set.itemGaps, true)) {
    kind = 8;
  } else if (inAny(set.rowGaps, true)) {
    kind = 9;
  } else {
    for (uint8_t i = 0; i < 4; ++i) {
      const AutoLayoutArea& area = set.paddings[i];
      if (area.present && positive(area.rect) && area.rect.contains(p.x, p.y)) {
        kind = i + 1;
        break;
      }
    }
  }
  hit.hoverKind = withModifiers(kind, pair, all);
  hit.overAbsoluteChild = inAny(set.absoluteChildren, false);
  return hit;
}

vexa::Point autoLayoutLabelAnchor(const AutoLayoutHandleSet& set, uint8_t kind) {
  vexa::Rect box = vexa::Rect::MakeWH(set.width, set.height);
  if (kind >= 1 && kind <= 4) {
    const AutoLayoutArea& area = set.paddings[kind - 1];
    if (area.present) {
      box = area.rect;
    } else if (kind == 1) {
      box = vexa::Rect::MakeLTRB(0, 0, set.width, 0);
    } else if (kind == 2) {
      box = vexa::Rect::MakeLTRB(set.width, 0, set.width, set.height);
    } else if (kind == 3) {
      box = vexa::Rect::MakeLTRB(0, set.height, set.width, set.height);
    } else {
      box = vexa::Rect::MakeLTRB(0, 0, 0, set.height);
    }
  }
  vexa::Point corners[4] = {vexa::Point::Make(box.left, box.top), vexa::Point::Make(box.right, box.top),
                            vexa::Point::Make(box.right, box.bottom),
                            vexa::Point::Make(box.left, box.bottom)};
  set.transform.mapPoints(corners, 4);
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const vexa::Point& c : corners) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  return vexa::Point::Make((minX + maxX) / 2, kind == 3 ? maxY : minY);
}

AutoLayoutHandleValue autoLayoutHandleValue(const AutoLayoutHandleSet& set, const dataproc::NodePtr& node,
                                            uint8_t kind) {
  AutoLayoutHandleValue out;
  if (!node) return out;
  auto padding = [&](uint32_t field) { return std::max(floatField(node, field).value_or(0.0f), 0.0f); };
  switch (kind) {
    case 1:
    case 6:
      out.value = padding(kTopPaddingField);
      break;
    case 2:
      out.value = padding(kRightPaddingField);
      break;
    case 3:
      out.value = padding(kBottomPaddingField);
      break;
    case 4:
    case 5:
    case 7:
      out.value = padding(kLeftPaddingField);
      break;
    case 9: {
      float value = floatField(node, kCounterSpacingField).value_or(0.0f);
      if (!std::isfinite(value)) value = floatField(node, kSpacingField).value_or(0.0f);
      out.value = std::max(value, 0.0f);
      out.flag = set.rowGapFlag ? 1 : 0;
      break;
    }
    default:
      out.value = floatField(node, kSpacingField).value_or(0.0f);
      out.flag = set.itemGapFlag ? 1 : 0;
      break;
  }
  return out;
}

}  // namespace ui
