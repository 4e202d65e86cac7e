#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "vexa/src/gpu/layer_polygon.h"

namespace vexa {

// A node of the binary space partition: its splitter's plane divides the polygons of its subtree.
struct PolygonSplitNode {
  explicit PolygonSplitNode(std::unique_ptr<LayerPolygon> splitter) : polygon(std::move(splitter)) {}
  ~PolygonSplitNode();

  std::unique_ptr<LayerPolygon> polygon;
  // Polygons in the splitter's plane drawn after it (ahead) or before it (behind) when the
  // splitter faces the viewer.
  std::vector<std::unique_ptr<LayerPolygon>> coplanarAhead;
  std::vector<std::unique_ptr<LayerPolygon>> coplanarBehind;
  std::unique_ptr<PolygonSplitNode> positiveSide;
  std::unique_ptr<PolygonSplitNode> negativeSide;
};

// Orders the polygons of a 3D rendering context back to front for a viewer on the +z side,
// cutting polygons that cross another's plane. The first polygon of the queue is the root
// splitter; the tree owns every polygon and piece.
class PolygonSplitTree {
 public:
  using PolygonQueue = std::deque<std::unique_ptr<LayerPolygon>>;

  // Takes every polygon out of the queue.
  explicit PolygonSplitTree(PolygonQueue* polygons);

  // The polygons, whole or split, in drawing order; valid while the tree lives.
  std::vector<LayerPolygon*> backToFront() const;
  const PolygonSplitNode* root() const { return root_.get(); }

 private:
  static void Partition(PolygonSplitNode* node, PolygonQueue* polygons);
  static void CollectBackToFront(std::vector<LayerPolygon*>* output, const PolygonSplitNode* node);

  std::unique_ptr<PolygonSplitNode> root_;
};

}  // namespace vexa
