#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "entity/src/property/pro_key_bit_set.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"

namespace entity {

// The properties of a node inside an instance, read as one set: override levels (the lowest level
// wins), single fields taken from other sets, then a fallback. Takes no locks.
class PropertyChainKeeper final : public SharedPropertyGetter {
 public:
  explicit PropertyChainKeeper(NodeIdPtr id = nullptr) : id_(std::move(id)) {}

  // SharedPropertyGetter.
  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool deep) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  // Empty while the keeper has no level 0.
  ProKeyBitSet keys(bool deep) const override;
  // The levels only.
  bool getOwn(uint32_t field, uint32_t& out) const override;
  // A keeper reports no identity of its own here; see keeperId().
  const NodeIdPtr& nodeId() const override;
  std::shared_ptr<const SharedPropertyGetter> getterFor(uint32_t field) const override;
  // "PropertyChainKeeper::description begin << ", a line per level with its field names, " << ".
  std::string toDebugString() const override;

  // The node whose chain this is.
  const NodeIdPtr& keeperId() const { return id_; }
  // The levels' sets in ascending level order.
  std::vector<std::shared_ptr<SharedProperty>> levels() const;
  const std::map<uint8_t, std::shared_ptr<SharedProperty>>& levelMap() const { return levels_; }
  // A new keeper with the same id, fallback and field sources, whose levels are flattened copies.
  std::shared_ptr<PropertyChainKeeper> cloneChain() const;

  // Copies the layer's own fields (but 1, 4, 82 and 383) into level `level`, made when missing
  // (holding 383 = level above 0), and removes them from every level above.
  void setLevel(const std::shared_ptr<const SharedPropertyGetter>& layer, uint8_t level);
  // Puts every level K of `other` at level K + offset (wrapping in 8 bits), copying its fields.
  void mergeLevels(const std::shared_ptr<const PropertyChainKeeper>& other, uint8_t offset);
  // Erases the mask's fields from the levels at or above `from`.
  void eraseFields(const ProKeyBitSet& mask, uint32_t from);
  // Erases from the levels at or above `from` every field the mask lacks.
  void retainFields(const ProKeyBitSet& mask, uint32_t from);
  // Removes the levels at or above `from`; level 0 stays, emptied.
  void dropLevelsFrom(uint32_t from);
  // Level 0's set, made empty when missing.
  std::shared_ptr<SharedProperty>& baseLevel();

  // The sets the chain builder installs; whoever changes them afterwards edits the keeper (or
  // builds a new one) so that the cached keys are dropped.
  void setFallback(std::shared_ptr<const SharedPropertyGetter> fallback);
  const std::shared_ptr<const SharedPropertyGetter>& fallback() const { return fallback_; }
  void setFieldSource(uint32_t field, std::shared_ptr<const SharedPropertyGetter> source);
  const std::unordered_map<uint32_t, std::shared_ptr<const SharedPropertyGetter>>& fieldSources() const {
    return sources_;
  }

 private:
  void putLevel(const SharedPropertyGetter& layer, uint8_t level);
  void dropCachedKeys() { cachedKeys_.reset(); }
  template <class Fn>
  void forLevelsFrom(uint32_t from, Fn&& fn);

  NodeIdPtr id_;
  std::map<uint8_t, std::shared_ptr<SharedProperty>> levels_;
  mutable std::unique_ptr<ProKeyBitSet> cachedKeys_;
  std::shared_ptr<const SharedPropertyGetter> fallback_;
  std::unordered_map<uint32_t, std::shared_ptr<const SharedPropertyGetter>> sources_;
};

// Copies the source's own fields that the mask does not name into the destination.
void copy_own_fields_except(const SharedPropertyGetter& source, SharedProperty& destination,
                            const ProKeyBitSet& mask);
// True when the getter has no own field.
bool hasNoOwnFields(const SharedPropertyGetter& getter);
// One plain map per level of every keeper with an id: the level's own fields but 1, with field 82
// naming the keeper's node by its GUID path.
std::vector<std::shared_ptr<PropertyMap>> flatten_chain_keepers(
    const NodeIdMap<std::shared_ptr<PropertyChainKeeper>>& keepers);

}  // namespace entity
