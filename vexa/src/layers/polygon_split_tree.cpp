#include "vexa/src/layers/polygon_split_tree.h"

namespace vexa {

PolygonSplitNode::~PolygonSplitNode() {
  negativeSide.reset();
  positiveSide.reset();
  coplanarBehind.clear();
  coplanarAhead.clear();
  polygon.reset();
}

PolygonSplitTree::PolygonSplitTree(PolygonQueue* polygons) {
  if (polygons == nullptr || polygons->empty()) return;
  root_ = std::make_unique<PolygonSplitNode>(std::move(polygons->front()));
  polygons->pop_front();
  Partition(root_.get(), polygons);
}

void PolygonSplitTree::Partition(PolygonSplitNode* node, PolygonQueue* polygons) {
  PolygonQueue frontQueue;
  PolygonQueue backQueue;
  while (!polygons->empty()) {
    auto polygon = std::move(polygons->front());
    polygons->pop_front();
    std::unique_ptr<LayerPolygon> front;
    std::unique_ptr<LayerPolygon> back;
    bool coplanar = false;
    node->polygon->splitPolygon(std::move(polygon), &front, &back, &coplanar);
    if (coplanar) {
      if (front != nullptr) node->coplanarAhead.push_back(std::move(front));
      if (back != nullptr) node->coplanarBehind.push_back(std::move(back));
    } else {
      if (front != nullptr) frontQueue.push_back(std::move(front));
      if (back != nullptr) backQueue.push_back(std::move(back));
    }
  }
  if (!backQueue.empty()) {
    node->negativeSide = std::make_unique<PolygonSplitNode>(std::move(backQueue.front()));
    backQueue.pop_front();
    Partition(node->negativeSide.get(), &backQueue);
  }
  if (!frontQueue.empty()) {
    node->positiveSide = std::make_unique<PolygonSplitNode>(std::move(frontQueue.front()));
    frontQueue.pop_front();
    Partition(node->positiveSide.get(), &frontQueue);
  }
}

std::vector<LayerPolygon*> PolygonSplitTree::backToFront() const {
  std::vector<LayerPolygon*> output;
  if (root_ != nullptr) CollectBackToFront(&output, root_.get());
  return output;
}

void PolygonSplitTree::CollectBackToFront(std::vector<LayerPolygon*>* output, const PolygonSplitNode* node) {
  if (node == nullptr) return;
  if (node->polygon->isFacingPositiveZ()) {
    CollectBackToFront(output, node->negativeSide.get());
    for (const auto& polygon : node->coplanarBehind) output->push_back(polygon.get());
    output->push_back(node->polygon.get());
    for (const auto& polygon : node->coplanarAhead) output->push_back(polygon.get());
    CollectBackToFront(output, node->positiveSide.get());
  } else {
    CollectBackToFront(output, node->positiveSide.get());
    for (const auto& polygon : node->coplanarAhead) output->push_back(polygon.get());
    output->push_back(node->polygon.get());
    for (const auto& polygon : node->coplanarBehind) output->push_back(polygon.get());
    CollectBackToFront(output, node->negativeSide.get());
  }
}

}  // namespace vexa
