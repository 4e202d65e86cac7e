#include "ui/src/interaction_env/node_queries.h"

#include <algorithm>

#include "dataproc/src/node_types.h"
#include "dataproc/src/styles/style_nodes.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/src/tree/tree.h"
#include "entity/src/nodes/node_reads.h"

namespace ui {
namespace {

constexpr uint32_t kOpacityField = 17;
constexpr uint32_t kVisibleField = 6;
constexpr uint32_t kTextStyleField = 83;

float wordAsFloat(uint32_t word) {
  float value;
  static_assert(sizeof(value) == sizeof(word));
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

bool showsThrough(const NodePtr& node) {
  auto view = node->propertyView();
  uint32_t word = 0;
  if (view && view->find(kOpacityField, word) && wordAsFloat(word) < 1) return true;
  const auto* fills = dynamic_cast<const entity::FillPaintSource*>(node.get());
  if (!fills) return false;
  for (const auto& paint : entity::getFillPaints(*fills)) {
    const bool visible = !paint->visible() || *paint->visible();
    const float opacity = paint->opacity() ? *paint->opacity() : 1.f;
    const float alpha = paint->color() ? paint->color()->a() : 1.f;
    if (visible && opacity >= 1 && alpha >= 1) return false;
  }
  return true;
}

bool isVisible(const NodePtr& node) {
  auto view = node->propertyView();
  uint32_t word = 1;
  return !view || !view->find(kVisibleField, word) || word != 0;
}

}  // namespace

bool hasTransparentArea(const std::shared_ptr<dataproc::NodeTree>& tree, const std::vector<NodePtr>& nodes) {
  if (!tree) return false;
  bool found = false;
  for (const NodePtr& node : nodes) {
    if (!node) continue;
    tree->depthFirstTraversal(node, [&](const NodePtr& n) {
      if (n && showsThrough(n)) found = true;
      return !found;
    });
    if (found) return true;
  }
  return false;
}

std::shared_ptr<Schema::StyleId> firstResetStyleIdForText(const std::vector<NodePtr>& textNodes,
                                                          const std::shared_ptr<dataproc::NodeTree>& tree) {
  auto pools = entity::obtainGlobalEntityPools();
  for (const NodePtr& node : textNodes) {
    auto view = node ? node->propertyView() : nullptr;
    uint32_t word = entity::kNoId;
    if (!view || !view->find(kTextStyleField, word)) continue;
    auto ref = entity::resolve<Schema::StyleId>(*pools, kTextStyleField, word);
    if (!ref || entity::isEmptyIdRef(ref)) continue;
    if (!entity::styleNodeFor(tree, ref)) return std::make_shared<Schema::StyleId>(*ref);
  }
  return nullptr;
}

std::vector<HitDetector::Hit> HitDetector::hitAllLayers(const vexa::Point& canvasPoint) const {
  std::vector<Hit> hits;
  if (!tree_ || !page_) return hits;
  const float half = searchHalfSide();
  const vexa::Rect square = vexa::Rect::MakeLTRB(canvasPoint.x - half, canvasPoint.y - half,
                                                 canvasPoint.x + half, canvasPoint.y + half);
  tree_->depthFirstTraversal(page_, [&](const NodePtr& node) {
    if (!node || node == page_) return true;
    if (!isVisible(node)) return false;
    vexa::Rect bounds = dataproc::NodeBounding(node, tree_).absoluteBounds();
    if (bounds.left <= square.right && square.left <= bounds.right && bounds.top <= square.bottom &&
        square.top <= bounds.bottom) {
      hits.push_back({node});
    }
    return true;
  });
  // Later in document order is drawn on top.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

}  // namespace ui
