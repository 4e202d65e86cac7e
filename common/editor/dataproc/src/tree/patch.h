#pragma once

#include <cstdint>
#include <memory>

#include "entity/src/nodes/base_node.h"
#include "entity/src/property/pro_key_bit_set.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

class ITree;

// The kind of a patch: what the commit stages do with it. Merged patches keep the larger type.
using PatchType = int32_t;
inline constexpr PatchType kPatchTypeBuild = 2;
inline constexpr PatchType kPatchTypeGraft = 3;
inline constexpr PatchType kPatchTypeHistory = 5;
inline constexpr PatchType kPatchTypeUndoRedo = 6;
inline constexpr PatchType kPatchTypePartial = 8;
inline constexpr PatchType kPatchTypeDerived = 10;
inline constexpr PatchType kPatchTypeEdit = 13;
inline constexpr PatchType kPatchTypeDisplay = 14;

enum class PatchItemKind : uint8_t { kNone = 0, kUpdate = 1, kInsert = 2, kRemove = 3 };

// One node's change: for an update the changed fields, for an insert the whole property set, for
// a remove an empty set. Items are shared between patches; merging into one changes it for all.
struct PatchItem {
  PatchItemKind kind = PatchItemKind::kNone;
  std::shared_ptr<entity::SharedProperty> property;

  PatchItem() = default;
  PatchItem(PatchItemKind k, std::shared_ptr<entity::SharedProperty> p) : kind(k), property(std::move(p)) {}
  static std::shared_ptr<PatchItem> make(PatchItemKind kind,
                                         std::shared_ptr<entity::SharedProperty> property) {
    return std::make_shared<PatchItem>(kind, std::move(property));
  }

  // Replaces a property set held by others with a private copy of its own fields.
  void makeUnique();
  // Folds a later change of the same node into this one; returns this item.
  PatchItem& absorb(const PatchItem& incoming);
  // Whether this is an update that changes the node's type (and so carries its whole set).
  bool isTypeChange() const;
};
using PatchItemPtr = std::shared_ptr<PatchItem>;

// The changes of one pass, per node.
class Patch {
 public:
  explicit Patch(PatchType type = kPatchTypeEdit) : type_(type) {}
  static std::shared_ptr<Patch> make(PatchType type) { return std::make_shared<Patch>(type); }

  // Stores the item under the id, or folds it into the item already there.
  void add(const entity::NodeIdPtr& id, const PatchItemPtr& item);
  // Folds the item already under the id into `item` (older fields win) and stores `item`.
  void prepend(const entity::NodeIdPtr& id, const PatchItemPtr& item);
  // Adds every entry of `other` (new keys get new items sharing the property) and raises the type.
  void merge(const Patch& other);
  void raiseType(PatchType value) {
    if (value > type_) type_ = value;
  }
  // Both patches of type `type`, with updates of the same fields of the same nodes.
  bool sameFields(const Patch& other, PatchType type) const;
  // Erases the entries of nodes inside instances.
  void dropInstanceChildEntries();

  PatchType type() const { return type_; }
  void setType(PatchType type) { type_ = type; }
  bool empty() const { return changes_.empty(); }
  size_t size() const { return changes_.size(); }
  const entity::NodeIdMap<PatchItemPtr>& changes() const { return changes_; }
  entity::NodeIdMap<PatchItemPtr>& changes() { return changes_; }
  PatchItemPtr find(const entity::NodeIdPtr& id) const {
    auto it = changes_.find(id);
    return it == changes_.end() ? nullptr : it->second;
  }

 private:
  entity::NodeIdMap<PatchItemPtr> changes_;
  PatchType type_;
};
using PatchPtr = std::shared_ptr<Patch>;

// Whether an id names a node inside an instance.
inline bool isInstanceChildId(const entity::NodeIdPtr& id) {
  return id && id->parent() != nullptr;
}

struct NodeChangeDetail {
  entity::ProKeyBitSet fields;
  std::weak_ptr<entity::BaseNodeMixin> node;
  uint64_t word = 0;
};

// What a commit leaves to recompute.
struct DirtyCache {
  entity::NodeIdMap<entity::NodeIdSet> childrenByParent;
  entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>> removed;
  entity::NodeIdMap<NodeChangeDetail> updated;
  entity::NodeIdMap<entity::NodeIdPtr> removedPages;
  entity::NodeIdMap<int32_t> marks;
  entity::NodeIdMap<entity::ProKeyBitSet> pendingFields;

  // Empty for the commit stages: no children, removal, update or pending fields.
  bool empty() const {
    return childrenByParent.empty() && removed.empty() && updated.empty() && pendingFields.empty();
  }
  void merge(DirtyCache& other);
  void clear();
  // The child set of the parent, made on first use from the tree's current children.
  entity::NodeIdSet& childrenOf(const entity::NodeIdPtr& parent, ITree* tree);
  void markFields(const entity::NodeIdPtr& id, const entity::ProKeyBitSet& fields) {
    pendingFields[id] |= fields;
  }
};

}  // namespace dataproc
