#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "entity/src/position/decimal.h"
#include "entity/src/property/property.h"
#include "schema_gen/schema_fwd.h"

namespace entity {

class BaseNodeMixin;
class PropertyChainKeeper;
class SceneNode;

// The read interface of every property set, view and reader layer.
using PropertyReader = SharedPropertyGetter;
using PropertyReaderPtr = std::shared_ptr<const PropertyReader>;

// What rewrites and resolves a node's field values that are bound to document data. The tree
// hands one out through its node owner while data sources are registered with it.
class NodeValueResolver {
 public:
  virtual ~NodeValueResolver() = default;
  // May overwrite `*value`, the word read for the field of the node `id`.
  virtual void adjustFieldValue(const NodeIdPtr& id, uint32_t field, uint32_t* value) = 0;
  // Resolves the value at `index` of the field into `out`; false when no source resolves it.
  virtual bool resolveFieldValue(const NodeIdPtr& id, uint32_t field, uint32_t index, std::any* out) = 0;
};

// What holds a node (its tree): the node's parent and the owner's entry for it, nodes by id and
// the owner's value resolver. Nodes hold their owner weakly.
class NodeOwner {
 public:
  virtual ~NodeOwner() = default;
  virtual std::shared_ptr<BaseNodeMixin> parentOf(const BaseNodeMixin&) const { return nullptr; }
  virtual std::shared_ptr<BaseNodeMixin> entryOf(const BaseNodeMixin&) const { return nullptr; }
  virtual std::shared_ptr<BaseNodeMixin> nodeById(const NodeIdPtr&) const { return nullptr; }
  virtual std::shared_ptr<NodeValueResolver> readContext() const { return nullptr; }
};

// The links a tree saves before it rebuilds a node from its data and applies to the new node.
struct SavedNodeLinks {
  NodeIdPtr inheritFrom;
  NodeIdPtr positionInheritFrom;
  std::shared_ptr<PropertyChainKeeper> overrideKeeper;
  std::shared_ptr<const float> scaleFactor;
  std::shared_ptr<SharedProperty> derivedProperty;
};

// Capability kinds of supports() and capabilities(); single bits.
enum NodeCapability : uint32_t {
  kCapabilityReceiveChildren = 1,
  kCapabilitySlide = 4096,
};

// The base of every document node. Its values come in layers: the committed property (the
// node's own fields), the override keeper of an instance sub-node, the derived property, the node
// it inherits from and the node its position comes from, the prototype of its type and its scale
// factors. Every field is read through the property view that stacks them.
class BaseNodeMixin : public std::enable_shared_from_this<BaseNodeMixin> {
 public:
  // A set whose id is nested (the node lies inside an instance) is replaced by a reader bound to
  // the id that answers guid and guidPath itself, over the set's parent set.
  explicit BaseNodeMixin(std::shared_ptr<SharedProperty> property);
  virtual ~BaseNodeMixin();
  BaseNodeMixin(const BaseNodeMixin&) = delete;
  BaseNodeMixin& operator=(const BaseNodeMixin&) = delete;

  // The view every field is read through: the node's fixed view when it has one, else the calling
  // thread's memoised view of the node's layers. Never empty.
  virtual PropertyReaderPtr propertyView() const;
  PropertyReaderPtr property() const { return propertyView(); }
  // What the node stores (the layout view): the fixed layout view when the node has one, else
  // built on each call without type defaults, derived layer or resolution; for a nested copy and
  // an inheriting node with a reader, the committed set over the source's layout view. Empty for
  // a node without committed property and without those links.
  PropertyReaderPtr layoutView() const;

  // Field reads through the view. getFieldRaw gives 0xFFFFFFFF without a view; getField and a
  // successful getFieldInto pass the word through the read hook of the node's read context.
  uint32_t getField(uint32_t field) const;
  uint32_t getFieldRaw(uint32_t field) const;
  bool getFieldInto(uint32_t field, uint32_t* out) const;
  // Resolves the value at `index` through the node's read context.
  bool resolveFieldValue(uint32_t field, uint32_t index, std::any* out) const;
  // The word of the field (0 when absent) and its presence.
  uint32_t get(uint32_t field) const;
  bool getInto(uint32_t field, uint32_t& out) const;
  // Resolves a value that depends on the node's context (a paint bound to variables) into the
  // calling thread's keep-alive list; false when the node has nothing to resolve it with.
  virtual bool resolveContextValue(uint32_t field, uint32_t id, const BaseNodeMixin& node) const;

  // Layers.
  void setOverrideKeeper(std::shared_ptr<PropertyChainKeeper> keeper);
  // The override layer's keeper (an instance answers its own entry's).
  virtual std::shared_ptr<PropertyChainKeeper> overrideKeeper() const { return overrideKeeper_; }
  void setReader(std::shared_ptr<PropertyChainKeeper> keeper) { setOverrideKeeper(std::move(keeper)); }
  // The override layer of the view (the instance's resolved reader for instances).
  virtual PropertyReaderPtr reader() const { return keeperReader_; }
  virtual PropertyReaderPtr readerNoRefresh() const { return reader(); }
  // The derived layer of the view.
  virtual PropertyReaderPtr secondaryReader() const { return derivedProperty_; }
  virtual PropertyReaderPtr secondaryReaderNoRefresh() const { return secondaryReader(); }
  // Built-in defaults of the class; empty in the base.
  virtual PropertyReaderPtr builtinDefaults() const { return nullptr; }
  virtual std::shared_ptr<SharedProperty> derivedProperty() const { return derivedProperty_; }
  void setDerivedProperty(std::shared_ptr<SharedProperty> property);
  // The node's own stored fields; its id is the node's id.
  const std::shared_ptr<PropertyReader>& committedProperty() const { return committedProperty_; }
  // The committed property as a plain set; empty when it is bound to a nested id.
  std::shared_ptr<SharedProperty> ownProperty() const;
  // The prototype of the node's type (its default values); empty until attached.
  const std::shared_ptr<SharedProperty>& prototype() const { return prototype_; }
  void setPrototype(std::shared_ptr<SharedProperty> prototype);

  // Links to other nodes. Setting the node as its own inherit source changes nothing; clearing
  // the inherit source also empties the override levels and the derived property.
  virtual void setInheritFrom(const std::shared_ptr<BaseNodeMixin>& source);
  void setPositionInheritFrom(const std::shared_ptr<BaseNodeMixin>& source);
  const NodeIdPtr& inheritFrom() const { return inheritFrom_; }
  const NodeIdPtr& positionInheritFrom() const { return positionInheritFrom_; }
  // The node named by positionInheritFrom, else by inheritFrom, through the owner.
  std::shared_ptr<BaseNodeMixin> positionSourceNode() const;
  // The node this node inherits from, through the owner; empty when none resolves.
  std::shared_ptr<BaseNodeMixin> inheritSource() const;
  // For a node without committed property, the id to inherit from: the enclosing instance's id of
  // the committed id (empty without a committed property).
  virtual NodeIdPtr contextSource() const;
  // Applies the saved links that are set; inherit sources are looked up through `tree`.
  void restoreLinks(const SavedNodeLinks& saved, const std::shared_ptr<NodeOwner>& tree);
  SavedNodeLinks savedLinks() const;
  // Hook called after a link changed.
  virtual void onLinksChanged() {}

  // Scale factors; an empty factor counts as 1.
  float scaleFactor() const { return scaleFactor_ ? *scaleFactor_ : 1.0f; }
  const std::shared_ptr<const float>& scaleFactorPtr() const { return scaleFactor_; }
  void setScaleFactor(const std::shared_ptr<const float>& factor);
  const std::shared_ptr<const float>& secondScaleFactorPtr() const { return secondScale_; }
  void setSecondScaleFactor(const std::shared_ptr<const float>& factor);

  // Owner (the node accessor of the tree) and its read context.
  void setOwner(std::weak_ptr<NodeOwner> owner);
  void setNodeAccessor(const std::shared_ptr<NodeOwner>& owner) { setOwner(owner); }
  std::shared_ptr<NodeOwner> owner() const { return owner_.lock(); }
  const std::weak_ptr<NodeOwner>& ownerRef() const { return owner_; }
  std::shared_ptr<NodeValueResolver> readContext() const { return readContext_.lock(); }
  const std::weak_ptr<NodeValueResolver>& readContextRef() const { return readContext_; }
  // The read context's address when it was alive as it was taken, else null.
  const void* readContextAddress() const { return readContextAddress_; }
  std::shared_ptr<BaseNodeMixin> parent() const;
  std::shared_ptr<BaseNodeMixin> ownerEntry() const;

  // Fixed views and the view inputs other modules set.
  void setPropertyViewCache(std::shared_ptr<const PropertyReader> view);
  const PropertyReaderPtr& propertyViewCache() const { return propertyViewCache_; }
  void setLayoutViewCache(std::shared_ptr<const PropertyReader> view);
  const PropertyReaderPtr& layoutViewCache() const { return layoutViewCache_; }
  void setViewKey(std::shared_ptr<const PropertyReader> layer);
  const PropertyReaderPtr& viewKey() const { return viewKey_; }
  void setAuxiliary(std::shared_ptr<const void> handle);
  const std::shared_ptr<const void>& auxiliary() const { return auxiliary_; }

  // Field-number sets of the class that the view composition reads.
  virtual const ProKeyBitSet& positionKeys() const;
  virtual const ProKeyBitSet& ownKeys() const;
  virtual const ProKeyBitSet& linkKeys() const;
  // Fields the view builder forwards from the layout source, and the geometry fields.
  virtual const ProKeyBitSet& layoutKeys() const;
  virtual const ProKeyBitSet& geometryKeys() const;
  virtual const ProKeyBitSet& identityKeys() const;
  // The same sets under the names the instance code reads them by.
  const ProKeyBitSet& secondarySourceKeys() const { return positionKeys(); }
  const ProKeyBitSet& nonInheritedKeys() const { return ownKeys(); }
  const ProKeyBitSet& instanceOwnKeys() const { return linkKeys(); }
  const ProKeyBitSet& calculationExcludedKeys() const { return layoutKeys(); }
  // Fields removed from the override levels of nested nodes, fields a nested node may not
  // change (in their order) and the fields scaled by the scale factors.
  static const ProKeyBitSet& overrideExcludedKeys();
  static const std::vector<uint32_t>& nestedLockedFields();
  static const ProKeyBitSet& scalableKeys();

  // Identity.
  const NodeIdPtr& nodeId() const;
  // True when the node's id is chained under an instance's id (an id without record is not).
  bool hasNestedId() const;
  // The id of the node's parent from its parent index; empty without one or without its GUID.
  NodeIdPtr parentId() const;
  // For a nested id, the id of the instance level it hangs under; empty otherwise.
  NodeIdPtr enclosingId() const;

  virtual Schema::NodeType nodeType() const;
  virtual bool isDevAsset() const { return false; }
  // Field 5 through the pools; `fallback` when absent, empty or without pools.
  std::string name(const std::string& fallback = std::string()) const;
  void clearName();
  // Field 3 through the pools; empty when absent.
  virtual std::shared_ptr<const Schema::ParentIndex> parentIndex() const;
  // Bit 0 of field 130 (propsAreBubbled) through the view, inherited values included.
  bool propsAreBubbled() const;
  Decimal positionKey() const;

  // Capability query by kind (single bits) and the mask of the kinds it grants.
  virtual bool supports(uint32_t kind) const;
  virtual uint32_t capabilities() const;
  bool allows(uint32_t kind) const { return supports(kind); }
  uint32_t allowedFlags() const { return capabilities(); }
  // For a nested node, clears the fields a nested node may not change from `mask`; true when
  // none was set (always true for other nodes).
  virtual bool removeNestedLockedFields(ProKeyBitSet& mask) const;
  // Runs `fn` on the level-0 set of the override keeper (made when missing); nothing without a
  // keeper. For a nested node the excluded fields are removed afterwards.
  void editOwnOverrides(const std::function<void(SharedProperty&)>& fn);

  // The instance code's names for the operations above.
  virtual NodeIdPtr inheritSourceId() const { return enclosingId(); }
  void setInheritSource(const std::shared_ptr<BaseNodeMixin>& source) { setInheritFrom(source); }
  bool stripRejectedFields(ProKeyBitSet& mask) const { return removeNestedLockedFields(mask); }
  PropertyReaderPtr layoutViewFast() const { return layoutView(); }

  // Multi-line text of the node and its layers for logs.
  virtual std::string description() const;

  // Field 387 and field 79 read through the layout view; empty when absent or unresolved.
  std::string assetKey() const;
  std::string versionString() const;
  // Both when present, else empty.
  std::shared_ptr<Schema::AssetRef> assetRef() const;
  // Field 398 among the committed fields with bit 0 set.
  bool flag398() const;

  // When set, the node's own paints are used by the effective-paint readers.
  std::shared_ptr<BaseNodeMixin> paintSource;

 private:
  // Erases the override levels above 0 and empties level 0.
  void clearOverrideLevels();
  void applyReadHook(uint32_t field, uint32_t* value) const;

  std::shared_ptr<PropertyReader> committedProperty_;
  std::shared_ptr<PropertyChainKeeper> overrideKeeper_;
  PropertyReaderPtr keeperReader_;
  std::shared_ptr<SharedProperty> derivedProperty_;
  NodeIdPtr inheritFrom_;
  NodeIdPtr positionInheritFrom_;
  std::shared_ptr<const float> scaleFactor_;
  std::shared_ptr<const float> secondScale_;
  std::shared_ptr<const void> auxiliary_;
  std::weak_ptr<NodeOwner> owner_;
  std::weak_ptr<NodeValueResolver> readContext_;
  const void* readContextAddress_ = nullptr;
  PropertyReaderPtr propertyViewCache_;
  PropertyReaderPtr layoutViewCache_;
  PropertyReaderPtr viewKey_;
  std::shared_ptr<SharedProperty> prototype_;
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

// The node's scale factor, 1 without one.
inline float optional_float_or_one(const BaseNodeMixin& node) {
  return node.scaleFactor();
}

// The upper-case type names the description prints; the data-processing module installs them.
// Without them the type prints as its number.
using NodeTypeNameFunction = std::string (*)(Schema::NodeType);
void setNodeTypeNameFunction(NodeTypeNameFunction names);
std::string nodeTypeUpperName(Schema::NodeType type);

// The node of the class that field 4 of the source names; empty without field 4 or for a type
// without class.
std::shared_ptr<BaseNodeMixin> make_node_by_type(std::shared_ptr<SharedProperty> source, bool withPrototype);
inline std::shared_ptr<BaseNodeMixin> make_scene_node(std::shared_ptr<SharedProperty> source) {
  return make_node_by_type(std::move(source), true);
}
inline std::shared_ptr<BaseNodeMixin> make_node_without_proto(std::shared_ptr<SharedProperty> source) {
  return make_node_by_type(std::move(source), false);
}
inline std::shared_ptr<BaseNodeMixin> create_typed_node(std::shared_ptr<SharedProperty> source) {
  return make_node_by_type(std::move(source), false);
}

// The scene view of a node of a scene type other than GROUP; empty otherwise.
std::shared_ptr<SceneNode> asSceneNode(const std::shared_ptr<BaseNodeMixin>& node);
// Membership tests of node types.
bool is_scene_node_type(uint32_t type);

}  // namespace entity
