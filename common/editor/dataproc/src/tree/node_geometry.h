#pragma once

#include <memory>
#include <vector>

#include "dataproc/src/tree/tree.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace dataproc {

// A node bound to the tree it is read through.
struct NodeBounding {
  NodePtr node;
  std::shared_ptr<ITree> tree;

  NodeBounding(NodePtr n, std::shared_ptr<ITree> t) : node(std::move(n)), tree(std::move(t)) {}

  NodePtr parent() const;
  // The transform into the nearest ancestor that is neither a group nor a boolean operation.
  vexa::Matrix relativeNonGroupTransform() const;
  float relativeX() const { return relativeNonGroupTransform().getTranslateX(); }
  float relativeY() const { return relativeNonGroupTransform().getTranslateY(); }
  // The product of the transforms of the node and its scene-type ancestors (pages excluded).
  vexa::Matrix absoluteTransform() const;
  float absoluteX() const { return absoluteTransform().getTranslateX(); }
  float absoluteY() const { return absoluteTransform().getTranslateY(); }
  float absoluteRotation() const;
  vexa::Rect absoluteBounds() const;
  vexa::Matrix3D absoluteTransform3D() const;
  vexa::Rect absoluteBounds3D() const;
  vexa::Matrix3D transform3D() const;
  vexa::Rect boundsInParent3D() const;
  // The union of the children's rectangles in this node's coordinates.
  vexa::Rect childrenBounds() const;

 private:
  // Visits the node and its ancestors until the visitor answers false.
  void walk(const NodePtr& from, const std::function<bool(const NodePtr&)>& visitor) const;
  static vexa::Matrix3D ownTransform3D(const NodePtr& node);
  vexa::Matrix3D originalAbsoluteTransform3D(const NodePtr& from) const;
  vexa::Matrix3D flattenedTransform3D() const;
  bool isReal3D() const;
};

// Computes a box for a boolean operation from its operands' geometry; registered by the layout
// module.
class BooleanGeometryDelegate {
 public:
  virtual ~BooleanGeometryDelegate() = default;
  virtual vexa::Rect bounds(const NodePtr& node, const std::shared_ptr<ITree>& tree) = 0;
  static void set(std::shared_ptr<BooleanGeometryDelegate> delegate);
  static std::shared_ptr<BooleanGeometryDelegate> get();
};

// The box of a group from its children, with the group's mask rules.
class GroupBounding {
 public:
  GroupBounding(NodePtr node, std::vector<NodePtr> children, std::shared_ptr<ITree> tree)
      : node_(std::move(node)), children_(std::move(children)), tree_(std::move(tree)) {}
  virtual ~GroupBounding() = default;
  void update() { box_ = calculateBoundBox(); }
  virtual vexa::Rect boundBox() const { return box_; }
  vexa::Point size() const { return vexa::Point::Make(box_.width(), box_.height()); }
  float rotation() const;
  vexa::Matrix transform() const;
  vexa::Matrix absoluteTransform() const;

 protected:
  virtual vexa::Rect calculateBoundBox() const;
  vexa::Rect groupBoundBox() const;

  vexa::Rect box_ = vexa::Rect::MakeEmpty();
  NodePtr node_;
  std::vector<NodePtr> children_;
  std::shared_ptr<ITree> tree_;
};

// A frame's box: a mask clips the children after it unless they opt out.
class FrameBounding : public GroupBounding {
 public:
  using GroupBounding::GroupBounding;

 protected:
  vexa::Rect calculateBoundBox() const override;
};

class BooleanBounding : public GroupBounding {
 public:
  BooleanBounding(NodePtr node, std::vector<NodePtr> children, std::shared_ptr<ITree> tree)
      : GroupBounding(std::move(node), std::move(children), tree), delegateTree_(tree) {}
  vexa::Rect boundBox() const override;

 protected:
  vexa::Rect calculateBoundBox() const override;

 private:
  std::shared_ptr<ITree> delegateTree_;
};

struct NodeListBounding {
  std::vector<NodePtr> nodes;
  std::shared_ptr<ITree> tree;
  vexa::Rect absoluteBounds() const;
  vexa::Rect boundsRelativeTo(const NodePtr& reference) const;
};

}  // namespace dataproc

namespace foundation {

// The node or one of its ancestors tilts out of the plane (its independent 3D transform is on).
bool is_real_3d_tree(const std::shared_ptr<dataproc::ITree>& tree, const dataproc::NodePtr& node);

}  // namespace foundation

namespace entity {

// Field 11; (0, 0) without a node or for a value that is absent or not finite.
vexa::Point getNodeSize(const std::shared_ptr<BaseNodeMixin>& node);
// Field 12; the identity without a node, for a type outside the scene or for a value that is
// absent or not finite.
vexa::Matrix getNodeTransform(const std::shared_ptr<BaseNodeMixin>& node);
float getNodeRotation(const std::shared_ptr<BaseNodeMixin>& node);
vexa::Point getNodeCenterInParent(const std::shared_ptr<BaseNodeMixin>& node);
vexa::Rect getNodeBoundsInParent(const std::shared_ptr<BaseNodeMixin>& node);
// Whether the node's stored size and transform are both present and finite.
bool hasUsableGeometry(const std::shared_ptr<BaseNodeMixin>& node);

}  // namespace entity
