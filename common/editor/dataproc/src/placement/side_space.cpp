#include "dataproc/src/placement/side_space.h"

#include <algorithm>
#include <vector>

#include "dataproc/src/tree/node_geometry.h"

namespace dataproc {

namespace {

constexpr int kMaxTries = 200;

bool collides(const vexa::Rect& r, const vexa::Rect& obstacle) {
  return std::min(r.bottom, obstacle.bottom) > std::max(r.top, obstacle.top) &&
         std::min(r.right, obstacle.right) > std::max(r.left, obstacle.left);
}

}  // namespace

vexa::Rect find_node_side_space(const std::shared_ptr<ITree>& tree, const NodePtr& page, float width,
                                float height, int gap, int direction, const NodePtr& reference) {
  if (!tree || !page) return vexa::Rect::MakeEmpty();
  std::vector<vexa::Rect> obstacles;
  ChildList children = tree->getChildren(page);
  for (uint64_t i = 0; i < children.size(); ++i) {
    NodePtr child = children.at(i);
    if (!child) continue;
    vexa::Rect bounds = NodeBounding(child, tree).absoluteBounds();
    if (bounds.right > bounds.left && bounds.bottom > bounds.top) obstacles.push_back(bounds);
  }
  if (obstacles.empty()) return vexa::Rect::MakeEmpty();

  vexa::Rect anchor =
      reference ? NodeBounding(reference, tree).absoluteBounds() : NodeBounding(page, tree).childrenBounds();
  const float g = float(gap);
  float x = 0, y = 0, dx = 0, dy = 0;
  switch (direction) {
    case 1:
      x = anchor.left;
      y = anchor.top - g - height;
      dy = -(g + height);
      break;
    case 2:
      x = anchor.left;
      y = anchor.bottom + g;
      dy = g + height;
      break;
    case 3:
      x = anchor.left - g - width;
      y = anchor.top;
      dx = -(g + width);
      break;
    case 4:
      x = anchor.right + g;
      y = anchor.top;
      dx = g + width;
      break;
    default:
      break;
  }
  for (int tries = 0; tries < kMaxTries; ++tries) {
    vexa::Rect candidate = vexa::Rect::MakeLTRB(x, y, x + width, y + height);
    bool free = std::none_of(obstacles.begin(), obstacles.end(),
                             [&](const vexa::Rect& obstacle) { return collides(candidate, obstacle); });
    if (free) return candidate;
    x += dx;
    y += dy;
  }
  return vexa::Rect::MakeLTRB(x, y, x + width, y + height);
}

}  // namespace dataproc
