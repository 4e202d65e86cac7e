#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "entity/src/property/property.h"
#include "schema_gen/schema_fwd.h"

namespace entity {

class BaseNodeMixin;

// What holds a node (its tree): the node's parent and the owner's entry for it.
class NodeOwner {
 public:
  virtual ~NodeOwner() = default;
  virtual std::shared_ptr<BaseNodeMixin> parentOf(const BaseNodeMixin& node) const = 0;
  virtual std::shared_ptr<BaseNodeMixin> entryOf(const BaseNodeMixin& node) const = 0;
};

// The base of every document node: its property set and the reads over it.
class BaseNodeMixin : public std::enable_shared_from_this<BaseNodeMixin> {
 public:
  explicit BaseNodeMixin(std::shared_ptr<SharedProperty> property) : property_(std::move(property)) {}
  virtual ~BaseNodeMixin() = default;

  // The node's property reader.
  virtual std::shared_ptr<const SharedPropertyGetter> property() const { return propertyView(); }
  // The stored word of a field (0 when absent) and its presence.
  virtual uint32_t get(uint32_t field) const;
  virtual bool getInto(uint32_t field, uint32_t& out) const;
  // Resolves a value that depends on the node's context (a paint bound to variables) into the
  // calling thread's keep-alive list; false when the node has nothing to resolve it with.
  virtual bool resolveContextValue(uint32_t field, uint32_t id, const BaseNodeMixin& node) const;
  virtual Schema::NodeType nodeType() const;

  // The node's memoised view; for now its own property set.
  std::shared_ptr<const SharedPropertyGetter> propertyView() const { return property_; }
  const std::shared_ptr<SharedProperty>& ownProperty() const { return property_; }
  const NodeIdPtr& nodeId() const;

  // When set, the node's own paints are used by the effective-paint readers.
  std::shared_ptr<BaseNodeMixin> paintSource;

  void setOwner(std::weak_ptr<NodeOwner> owner) { owner_ = std::move(owner); }
  std::shared_ptr<BaseNodeMixin> parent() const;
  std::shared_ptr<BaseNodeMixin> ownerEntry() const;

  // Field 387 read through the view; empty when absent or unresolved.
  std::string assetKey() const;
  // Field 398 among the own fields with bit 0 set.
  bool flag398() const;

 private:
  std::shared_ptr<SharedProperty> property_;
  std::weak_ptr<NodeOwner> owner_;
};

// True when the node's view has field 397 (token), inherited fields included.
bool nodeHasToken(const BaseNodeMixin& node);
// Field 387 text of a node, empty when absent.
std::string field387String(const BaseNodeMixin& node);
bool hasAssetKey(const std::shared_ptr<BaseNodeMixin>& node);

struct LocalNodeOptions {
  bool allowTokens = false;
  bool allowFlagged = false;
};
// A node counts as local unless it has an asset key, is flagged (field 398) or carries a token,
// as the options allow.
bool isLocalNode(const std::shared_ptr<BaseNodeMixin>& node, LocalNodeOptions options);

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

// A node drawn on the canvas: its fill and stroke paints are read through these two interfaces.
class SceneNode : public BaseNodeMixin, public FillPaintSource, public StrokePaintSource {
 public:
  using BaseNodeMixin::BaseNodeMixin;
  std::shared_ptr<const SharedPropertyGetter> property() const override { return BaseNodeMixin::property(); }
  bool resolveContextValue(uint32_t field, uint32_t id, const BaseNodeMixin& node) const override {
    return BaseNodeMixin::resolveContextValue(field, id, node);
  }
  const BaseNodeMixin& paintNode() const override { return *this; }
};

// Membership tests of node types.
bool is_scene_node_type(uint32_t type);

// The scene view of a node of a scene type other than 3; empty otherwise.
std::shared_ptr<SceneNode> asSceneNode(const std::shared_ptr<BaseNodeMixin>& node);

// The node entity of the set's type (field 4); null without a type or for a type without entity.
std::shared_ptr<BaseNodeMixin> create_typed_node(std::shared_ptr<SharedProperty> property);
inline std::shared_ptr<BaseNodeMixin> make_scene_node(std::shared_ptr<SharedProperty> property) {
  return create_typed_node(std::move(property));
}

}  // namespace entity
