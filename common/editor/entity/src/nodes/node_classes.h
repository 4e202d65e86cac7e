#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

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
  virtual PropertyReaderPtr propertyView() const = 0;
};

// Fields 11 (size) and 12 (transform) through the pools; empty when absent or unresolved.
class GeometryMixin {
 public:
  virtual ~GeometryMixin() = default;
  virtual std::shared_ptr<const Schema::Vector> size() const = 0;
  virtual std::shared_ptr<const Schema::Matrix> transform() const = 0;
  virtual PropertyReaderPtr propertyView() const = 0;
};

// Field 69 (stackChildAlignSelf) read through the interface's view; 0 when absent.
class StackChildMixin {
 public:
  virtual uint32_t stackChildAlignSelf() const = 0;
  virtual PropertyReaderPtr propertyView() const = 0;

 protected:
  ~StackChildMixin() = default;
};

// Property groups a node class carries; their users read the group's fields through the node's
// view. Each kind of node class names the groups it has (see the typed views below).
#define TOVRA_PROPERTY_GROUP(Name)                      \
  class Name {                                          \
   public:                                              \
    virtual ~Name() = default;                          \
    virtual PropertyReaderPtr propertyView() const = 0; \
  };
// Effects (24) and the effect style (84).
TOVRA_PROPERTY_GROUP(EffectsMixin)
// transformIndependent (389) and the 3D posture fields up to transform3DFlatProjection (395).
TOVRA_PROPERTY_GROUP(Transform3DMixin)
// cornerRadius (26) and cornerSmoothing (37).
TOVRA_PROPERTY_GROUP(CornerRadiusMixin)
// The four rectangle corner radii (32 to 35) and rectangleCornerRadiiIndependent (36).
TOVRA_PROPERTY_GROUP(RectangleCornersMixin)
// The four border weights (95 to 98) and borderStrokeWeightsIndependent (99).
TOVRA_PROPERTY_GROUP(IndependentStrokeWeightsMixin)
// opacity (8) and exportBackgroundDisabled (145).
TOVRA_PROPERTY_GROUP(ExportBackgroundMixin)
#undef TOVRA_PROPERTY_GROUP

// stackMode (58) and stackReverseZIndex (71).
class StackContainerMixin {
 public:
  virtual PropertyReaderPtr propertyView() const = 0;

 protected:
  ~StackContainerMixin() = default;
};

// Which node types carry which of the groups above.
constexpr bool hasCornerRadius(uint32_t type) {
  switch (type) {
    case 4:
    case 15:
    case 16:
    case 25:
    case 32:
    case 5:
    case 7:
    case 10:
    case 11:
    case 6:
    case 9:
      return true;
    default:
      return false;
  }
}
constexpr bool hasRectangleCorners(uint32_t type) {
  return type == 4 || type == 15 || type == 16 || type == 25 || type == 32 || type == 10;
}
constexpr bool hasStackContainer(uint32_t type) {
  return type == 4 || type == 15 || type == 16 || type == 25 || type == 32 || type == 37 || type == 38;
}
constexpr bool hasIndependentStrokeWeights(uint32_t type) {
  return type == 4 || type == 15 || type == 16 || type == 32 || type == 10;
}
constexpr bool hasExportBackground(uint32_t type) {
  return type == 2 || type == 4 || type == 15 || type == 16;
}

// A node drawn on the canvas: its visibility, geometry and paints.
class SceneNode : public BaseNodeMixin,
                  public VisibilityMixin,
                  public GeometryMixin,
                  public StackChildMixin,
                  public EffectsMixin,
                  public Transform3DMixin,
                  public FillPaintSource,
                  public StrokePaintSource {
 public:
  using BaseNodeMixin::BaseNodeMixin;
  // One view serves the node and every property group.
  PropertyReaderPtr propertyView() const override { return BaseNodeMixin::propertyView(); }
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

// Stands in for a group a class does not carry.
template <int kSlot>
struct NoPropertyGroup {};
template <bool kHas, class Group, int kSlot>
using GroupIf = std::conditional_t<kHas, Group, NoPropertyGroup<kSlot>>;

// A node class of one type: its type is the constant, whatever field 4 of its source says.
template <uint32_t kType>
class PlainNodeOf : public BaseNodeMixin,
                    public GroupIf<hasExportBackground(kType), ExportBackgroundMixin, 0> {
 public:
  using BaseNodeMixin::BaseNodeMixin;
  PropertyReaderPtr propertyView() const override { return BaseNodeMixin::propertyView(); }
  Schema::NodeType nodeType() const override { return Schema::NodeType(kType); }
};
template <uint32_t kType>
class SceneNodeOf : public SceneNode,
                    public GroupIf<hasCornerRadius(kType), CornerRadiusMixin, 0>,
                    public GroupIf<hasRectangleCorners(kType), RectangleCornersMixin, 1>,
                    public GroupIf<hasStackContainer(kType), StackContainerMixin, 2>,
                    public GroupIf<hasIndependentStrokeWeights(kType), IndependentStrokeWeightsMixin, 3>,
                    public GroupIf<hasExportBackground(kType), ExportBackgroundMixin, 4> {
 public:
  using SceneNode::SceneNode;
  PropertyReaderPtr propertyView() const override { return BaseNodeMixin::propertyView(); }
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

// Typed views: the property group of a node of a type that carries it; empty for other types.
std::shared_ptr<GeometryMixin> asGeometryMixin(const std::shared_ptr<BaseNodeMixin>& node);
std::shared_ptr<Transform3DMixin> asSceneNodeBase(const std::shared_ptr<BaseNodeMixin>& node);
std::shared_ptr<CornerRadiusMixin> asTypedNode(const std::shared_ptr<BaseNodeMixin>& node);
std::shared_ptr<RectangleCornersMixin> asContainerNode(const std::shared_ptr<BaseNodeMixin>& node);
std::shared_ptr<StackContainerMixin> asStackContainer(const std::shared_ptr<BaseNodeMixin>& node);
std::shared_ptr<IndependentStrokeWeightsMixin> asFrameNode(const std::shared_ptr<BaseNodeMixin>& node);
std::shared_ptr<ExportBackgroundMixin> asExportBackgroundView(const std::shared_ptr<BaseNodeMixin>& node);

// Fills a set with the frame defaults: export background enabled (145 = 0), type FRAME, no
// resize to fit (41 = 0), frame mask enabled (40 = 0).
void fill_frame_defaults(SharedProperty& property);
std::shared_ptr<SharedProperty> make_frame_defaults();

}  // namespace entity
