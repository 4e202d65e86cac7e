#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "entity/src/property/pro_key_bit_set.h"
#include "entity/src/utils/node_id.h"
#include "schema/src/node_change.h"

namespace entity {

// The plain property store: field words by field number, with value cells for editing in place.
using PropertyMap = Schema::NodeChange;

class SharedProperty;

// The read interface of node properties by field number. Values are 32-bit words: scalars as
// themselves, every other value as an entity pool id. "Own" values are those a getter holds
// itself; "deep" reads go through all its layers.
class SharedPropertyGetter {
 public:
  virtual ~SharedPropertyGetter() = default;
  // The word of the field, 0 when absent.
  virtual uint32_t get(uint32_t field) const = 0;
  virtual bool has(uint32_t field, bool deep) const = 0;
  // Writes the word and answers true when the field is present.
  virtual bool getInto(uint32_t field, uint32_t& out) const = 0;
  virtual ProKeyBitSet keys(bool deep) const = 0;
  virtual bool getOwn(uint32_t field, uint32_t& out) const = 0;
  virtual const NodeIdPtr& nodeId() const;
  // True for a reader whose identity fields (guid, guidPath) follow from its bound node id rather
  // than from stored values; false for a plain set.
  virtual bool bindsNodeId() const { return false; }
  // The getter answering one field in place of the own values' layers; empty by default.
  virtual std::shared_ptr<const SharedPropertyGetter> getterFor(uint32_t field) const;
  // A new set holding a copy of the own values only.
  virtual std::shared_ptr<SharedProperty> ownProperty() const;
  // A new flat set with every field of keys(true).
  virtual std::shared_ptr<SharedProperty> clone() const;
  // The address, then "\n    keys:" and the name of every own field, each followed by a space.
  virtual std::string toDebugString() const;

  // A new flat set with the fields of `wanted` that getInto finds.
  std::shared_ptr<SharedProperty> extract(const ProKeyBitSet& wanted) const;

  // The same operations under the names other editor code reads them by.
  bool find(uint32_t field, uint32_t& out) const { return getInto(field, out); }
  bool findOwn(uint32_t field, uint32_t& out) const { return getOwn(field, out); }
  std::shared_ptr<const SharedPropertyGetter> sourceFor(uint32_t field) const { return getterFor(field); }
  std::shared_ptr<SharedProperty> makeEmpty() const { return ownProperty(); }
  std::shared_ptr<SharedProperty> flatten() const { return clone(); }
};

// Copies the fields of another getter into a set.
class PropertyAssigner {
 public:
  virtual ~PropertyAssigner() = default;
  // Writes every field of source->keys(deep) that source->getInto finds into the own values.
  virtual void merge(const std::shared_ptr<const SharedPropertyGetter>& source, bool deep) = 0;
  // Replaces the own values with the source's own fields; nothing when source is this set.
  virtual void assign(const std::shared_ptr<const SharedPropertyGetter>& source) = 0;
};

// A node's property set: its own values are a node change (words by field number), layered over
// per-field getters and a fallback getter. No locks: one thread at a time, reads included (they
// flush value cells and fill the caches).
class SharedProperty final : public SharedPropertyGetter, public PropertyAssigner, public Schema::NodeChange {
 public:
  SharedProperty() = default;
  ~SharedProperty() override;

  // SharedPropertyGetter.
  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool deep) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  ProKeyBitSet keys(bool deep) const override;
  bool getOwn(uint32_t field, uint32_t& out) const override;
  const NodeIdPtr& nodeId() const override;
  std::shared_ptr<const SharedPropertyGetter> getterFor(uint32_t field) const override;
  std::shared_ptr<SharedProperty> ownProperty() const override;
  std::shared_ptr<SharedProperty> clone() const override;

  void setFallback(std::shared_ptr<const SharedPropertyGetter> getter);
  std::shared_ptr<const SharedPropertyGetter> fallback() const { return fallback_; }
  void setGetterFor(const ProKeyBitSet& fields, const std::shared_ptr<const SharedPropertyGetter>& getter);
  void clearGetters();

  // PropertyAssigner.
  void merge(const std::shared_ptr<const SharedPropertyGetter>& source, bool deep) override;
  void assign(const std::shared_ptr<const SharedPropertyGetter>& source) override;

  // Schema::NodeChange: writes of fields 1 and 82 forget the node identifier; every write forgets
  // the deep key set.
  void set(uint32_t field, uint32_t value) override;
  void erase(uint32_t field) override;
  void clear() override;

  // Writes the identifier's GUID into field 1 and its parents' GUIDs into field 82 (erased when
  // it has no parent) and keeps `id` as this set's identifier. Throws std::runtime_error for an
  // empty identifier.
  void setGuid(const NodeIdPtr& id);
  // No own field, no fallback, no per-field getter.
  bool isEmpty() const;
  // The names of the fields of keys(deep), sorted.
  std::set<std::string> keyNames(bool deep) const;

 private:
  void dropKeyCache() { keySetCache_.reset(); }

  std::shared_ptr<void> reserved_;
  bool reservedFlag_ = true;
  mutable NodeIdPtr nodeIdCache_;
  mutable std::unique_ptr<ProKeyBitSet> keySetCache_;
  std::shared_ptr<const SharedPropertyGetter> fallback_;
  std::unordered_map<uint32_t, std::shared_ptr<const SharedPropertyGetter>> fieldGetters_;
};

// The identifier of a node from its fields 82 (guidPath) and 1 (guid), through the published
// pools and the identifier registry; empty when they do not give one.
NodeIdPtr makeNodeId(const SharedPropertyGetter& getter);
// Interns `name` as field 5 (0xFFFFFFFF without pools or when it cannot be interned).
void set_node_name(SharedProperty& property, std::string name);
bool isKeySetEmpty(const SharedPropertyGetter& getter);

}  // namespace entity
