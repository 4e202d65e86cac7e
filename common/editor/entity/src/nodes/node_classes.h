#pragma once

#include <cstdint>
#include <memory>

#include "entity/src/nodes/base_node.h"

namespace entity {

// The reads a paint list needs of a node: its property reader and its context resolution.
class PaintSource {
 public:
  virtual ~PaintSource() = default;
  virtual std::shared_ptr<const SharedPropertyGetter> property() const = 0;
  virtual bool resolveContextValue(uint32_t field, uint32_t id, const BaseNodeMixin& node) const = 0;
  virtual const BaseNodeMixin& paintNode() const = 0;
};
class FillPaintSource : public virtual PaintSource {};
class StrokePaintSource : public virtual PaintSource {};

// Fields 7 (locked) and 6 (visible): true only when present with bit 0 set.
class VisibilityMixin {
 public:
  virtual ~VisibilityMixin() = default;
  virtual bool locked() const = 0;
  virtual bool visible() const = 0;
};

// Fields 11 (size) and 12 (transform) through the pools; empty when absent or unresolved.
class GeometryMixin {
 public:
  virtual ~GeometryMixin() = default;
  virtual std::shared_ptr<const Schema::Vector> size() const = 0;
  virtual std::shared_ptr<const Schema::Matrix> transform() const = 0;
};

// Field 69 (stackChildAlignSelf); 0 when absent.
class StackChildMixin {
 public:
  virtual uint32_t stackChildAlignSelf() const = 0;

 protected:
  ~StackChildMixin() = default;
};

// A node drawn on the canvas: its visibility, geometry and paints.
class SceneNode : public BaseNodeMixin,
                  public VisibilityMixin,
                  public GeometryMixin,
                  public StackChildMixin,
                  public FillPaintSource,
                  public StrokePaintSource {
 public:
  using BaseNodeMixin::BaseNodeMixin;
  std::shared_ptr<const SharedPropertyGetter> property() const override { return BaseNodeMixin::property(); }
  bool resolveContextValue(uint32_t field, uint32_t id, const BaseNodeMixin& node) const override {
    return BaseNodeMixin::resolveContextValue(field, id, node);
  }
  const BaseNodeMixin& paintNode() const override { return *this; }

  // Field 388 (devAsset), bit 0.
  bool isDevAsset() const override;
  bool locked() const override;
  bool visible() const override;
  std::shared_ptr<const Schema::Vector> size() const override;
  std::shared_ptr<const Schema::Matrix> transform() const override;
  uint32_t stackChildAlignSelf() const override;

  // The component the node shows: the inherit source's main component for instance sub-nodes
  // (followed to the end of the chain), else the node named by field 86's component id; empty
  // when there is none.
  std::shared_ptr<BaseNodeMixin> resolveMainComponent() const;
};

// A node class of one type: its type is the constant, whatever field 4 of its source says.
template <uint32_t kType>
class PlainNodeOf : public BaseNodeMixin {
 public:
  using BaseNodeMixin::BaseNodeMixin;
  Schema::NodeType nodeType() const override { return Schema::NodeType(kType); }
};
template <uint32_t kType>
class SceneNodeOf : public SceneNode {
 public:
  using SceneNode::SceneNode;
  Schema::NodeType nodeType() const override { return Schema::NodeType(kType); }
};

#define TOVRA_NODE_CLASS(Name, Base, Type) \
  class Name final : public Base<Type> {   \
   public:                                 \
    using Base<Type>::Base;                \
  };
TOVRA_NODE_CLASS(DocumentNode, PlainNodeOf, 1)
TOVRA_NODE_CLASS(PageNode, PlainNodeOf, 2)
TOVRA_NODE_CLASS(GroupNode, SceneNodeOf, 3)
TOVRA_NODE_CLASS(FrameNode, SceneNodeOf, 4)
TOVRA_NODE_CLASS(BooleanOperationNode, SceneNodeOf, 5)
TOVRA_NODE_CLASS(VectorNode, SceneNodeOf, 6)
TOVRA_NODE_CLASS(StarNode, SceneNodeOf, 7)
TOVRA_NODE_CLASS(LineNode, SceneNodeOf, 8)
TOVRA_NODE_CLASS(EllipseNode, SceneNodeOf, 9)
TOVRA_NODE_CLASS(RectangleNode, SceneNodeOf, 10)
TOVRA_NODE_CLASS(PolygonNode, SceneNodeOf, 11)
TOVRA_NODE_CLASS(TextNode, SceneNodeOf, 13)
TOVRA_NODE_CLASS(ComponentNode, SceneNodeOf, 15)
TOVRA_NODE_CLASS(SectionNode, SceneNodeOf, 25)
TOVRA_NODE_CLASS(VariableNode, PlainNodeOf, 28)
TOVRA_NODE_CLASS(VariableSetNode, PlainNodeOf, 31)
TOVRA_NODE_CLASS(SlideNode, SceneNodeOf, 32)
TOVRA_NODE_CLASS(SlideGridNode, SceneNodeOf, 37)
TOVRA_NODE_CLASS(SlideRowNode, SceneNodeOf, 38)
TOVRA_NODE_CLASS(DesignSystemNode, SceneNodeOf, 48)
TOVRA_NODE_CLASS(KeyframeTrackNode, PlainNodeOf, 49)
TOVRA_NODE_CLASS(KeyframeNode, PlainNodeOf, 50)
#undef TOVRA_NODE_CLASS

// The prototype of a node type: one set of the type's default values per type with a class,
// made once; empty for any other type.
std::shared_ptr<SharedProperty> node_prototype(uint32_t type);

// A new node of class T over the source.
template <class T>
std::shared_ptr<BaseNodeMixin> make_node(std::shared_ptr<SharedProperty> source) {
  return std::make_shared<T>(std::move(source));
}
// The same with the prototype of the source's type attached; empty when the source has no
// type (field 4) or the type no prototype.
template <class T>
std::shared_ptr<BaseNodeMixin> make_node_with_proto(std::shared_ptr<SharedProperty> source) {
  if (!source || !source->has(4, true)) return nullptr;
  std::shared_ptr<SharedProperty> prototype = node_prototype(source->get(4));
  if (!prototype) return nullptr;
  std::shared_ptr<BaseNodeMixin> node = make_node<T>(std::move(source));
  node->setPrototype(std::move(prototype));
  return node;
}

std::shared_ptr<GeometryMixin> asGeometryMixin(const std::shared_ptr<BaseNodeMixin>& node);

// Fills a set with the frame defaults: export background enabled (145 = 0), type FRAME, no
// resize to fit (41 = 0), frame mask enabled (40 = 0).
void fill_frame_defaults(SharedProperty& property);
std::shared_ptr<SharedProperty> make_frame_defaults();

}  // namespace entity
