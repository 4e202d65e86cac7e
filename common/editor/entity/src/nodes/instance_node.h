#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>

#include "entity/src/nodes/node_classes.h"

namespace entity {

class InstanceNodeState;
class InstanceSubNodeStore;

// What an instance's state asks of the node that owns it.
class InstanceNodeDelegate {
 public:
  virtual ~InstanceNodeDelegate() = default;
  // The id the node's committed property reports; empty without one.
  virtual NodeIdPtr sourceNodeId() const = 0;
  // A new copy of the GUID of that id's own link; empty without property or id.
  virtual std::shared_ptr<Schema::GUID> headGuid() const = 0;
  virtual std::shared_ptr<BaseNodeMixin> mainComponent() const = 0;
  virtual const NodeIdPtr& nodeIdRef() const = 0;
  // The fixed view when the node has one, else its committed property.
  virtual PropertyReaderPtr propertyHolder() const = 0;
  // Stores the scale: into the node's own scale cell when it holds one, else into a new cell.
  virtual void setScale(float scale) = 0;
  // True when the node has a scale that differs from 1 by more than 1e-6.
  virtual bool hasScale() const = 0;
};

// What an instance resolves: the readers its view shows in place of the node's own override and
// derived layers, and the store of its sub-nodes. The instance code installs the resolution.
class InstanceNodeState {
 public:
  // Brings a stale state up to date: sets its readers (and store) from the delegate's node.
  using Resolution = void (*)(InstanceNodeState& state);
  static void setResolution(Resolution resolution);
  static bool hasResolution();

  explicit InstanceNodeState(InstanceNodeDelegate* delegate) : delegate_(delegate) {}
  InstanceNodeState(const InstanceNodeState&) = delete;
  InstanceNodeState& operator=(const InstanceNodeState&) = delete;

  InstanceNodeDelegate& delegate() const { return *delegate_; }
  // Runs the installed resolution when the state is stale (under the state's lock when the
  // document asks for locking) and returns the reader.
  PropertyReaderPtr reader();
  PropertyReaderPtr secondaryReader();
  PropertyReaderPtr readerNoRefresh() const;
  PropertyReaderPtr secondaryReaderNoRefresh() const;
  void setReaders(PropertyReaderPtr reader, PropertyReaderPtr secondary);
  // Marks the resolved state stale (its resolved index becomes -1).
  void invalidateResolved();
  int32_t resolvedIndex() const;
  void setResolvedIndex(int32_t index);

  std::shared_ptr<InstanceSubNodeStore> subNodeStore;

 private:
  void refresh();

  InstanceNodeDelegate* delegate_;
  mutable std::shared_mutex lock_;
  int32_t resolvedIndex_ = -1;
  PropertyReaderPtr reader_;
  PropertyReaderPtr secondary_;
};

// The node class of INSTANCE (16): a placed copy of a component, owning its instance state and
// the store of its sub-nodes. A node whose id is nested (an instance inside another instance's
// expansion) answers its readers, keeper and derived property like any node; a top-level one
// answers them from its state, or from its own entry in the store while no resolution is
// installed.
class InstanceNode final : public SceneNodeOf<16>, public InstanceNodeDelegate {
 public:
  explicit InstanceNode(std::shared_ptr<SharedProperty> property);
  ~InstanceNode() override;

  PropertyReaderPtr reader() const override;
  PropertyReaderPtr readerNoRefresh() const override;
  PropertyReaderPtr secondaryReader() const override;
  PropertyReaderPtr secondaryReaderNoRefresh() const override;
  // The process-wide instance defaults.
  PropertyReaderPtr builtinDefaults() const override;

  // The own entry's keeper and derived property of a top-level instance, after the override key
  // is refreshed.
  std::shared_ptr<PropertyChainKeeper> overrideKeeper() const override;
  std::shared_ptr<SharedProperty> derivedProperty() const override;
  // Nested: the enclosing instance's id. Top-level: the main component's id.
  NodeIdPtr inheritSourceId() const override;
  // A top-level instance without a fixed view answers its own stored field 3 when it has one.
  std::shared_ptr<const Schema::ParentIndex> parentIndex() const override;
  // A top-level instance given a source first keeps the source's override key in its store.
  void setInheritFrom(const std::shared_ptr<BaseNodeMixin>& source) override;
  // Rejects transform3DFlatProjection (395), and targetAspectRatio (149) when nested; true when
  // neither was set.
  bool removeNestedLockedFields(ProKeyBitSet& mask) const override;
  // Key sets: position fields without name (5); the top-level instance's own, link and
  // calculation-excluded sets; a nested one answers the others as any node.
  const ProKeyBitSet& positionKeys() const override;
  const ProKeyBitSet& ownKeys() const override;
  const ProKeyBitSet& linkKeys() const override;
  const ProKeyBitSet& layoutKeys() const override;

  // Stores the inherit source's override key in the store when it changed (nothing when nested,
  // when the source is not found or has no key).
  void refreshOverrideKeyId() const;
  // Nested: the enclosing id. Top-level: the inherit source's own override key (null when it has
  // none), or the main component's id when the source is not found.
  NodeIdPtr mainComponentKeyId() const;
  const std::shared_ptr<InstanceSubNodeStore>& subNodeStore() const { return state_.subNodeStore; }

  // InstanceNodeDelegate.
  NodeIdPtr sourceNodeId() const override;
  std::shared_ptr<Schema::GUID> headGuid() const override;
  std::shared_ptr<BaseNodeMixin> mainComponent() const override;
  const NodeIdPtr& nodeIdRef() const override { return nodeId(); }
  PropertyReaderPtr propertyHolder() const override;
  void setScale(float scale) override;
  bool hasScale() const override;

  InstanceNodeState& state() const { return state_; }
  // Marks the resolved state stale.
  void invalidateResolved() { state_.invalidateResolved(); }
  // Marks the sub-node store for a rebuild at its next use.
  void markDirty();
  // Installs the set whose componentData (86) and derivedSymbolData (126) the store rebuilds from,
  // ahead of the node's own values; with `refresh` the store and the resolved state go stale.
  void setDerivedSource(PropertyReaderPtr source, bool refresh);
  const PropertyReaderPtr& derivedSource() const { return derivedSource_; }
  // The derived property the store keeps for a sub-node's full id (the instance's GUID over the
  // sub-node's path); empty for an id that is not one of this instance's sub-nodes.
  std::shared_ptr<SharedProperty> derivedPropertyFor(const NodeIdPtr& nestedId) const;
  // True when the node's id is nested: its readers are its own.
  bool isNestedCopy() const { return hasNestedId(); }

 private:
  mutable InstanceNodeState state_;
  std::shared_ptr<float> scaleCell_;
  PropertyReaderPtr derivedSource_;
};

}  // namespace entity
