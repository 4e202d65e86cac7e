#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dataproc/src/tree/patch.h"
#include "dataproc/src/tree/thread_contract.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

// The property set of every node the tree knows, by id: what an unbuilt node is rebuilt from.
// Writers run on the tree's owner thread and never inside an observer notification; both rules
// are reported, not enforced.
class DataCache {
 public:
  using Property = std::shared_ptr<entity::SharedProperty>;
  using Visitor = std::function<void(const entity::NodeIdPtr&, const Property&)>;

  DataCache() = default;
  virtual ~DataCache() = default;
  DataCache(const DataCache&) = delete;
  DataCache& operator=(const DataCache&) = delete;

  // Stores the set (null included) under the id, replacing the previous one.
  virtual void put(const entity::NodeIdPtr& id, const Property& properties);
  // Merges the delta's fields into the stored set in place; never creates an entry.
  virtual void commit(const entity::NodeIdPtr& id, const Property& delta);
  virtual Property get(const entity::NodeIdPtr& id) const;
  virtual Property lookup(const entity::NodeIdPtr& id) const { return get(id); }
  // True for any entry, also one without a set.
  virtual bool contains(const entity::NodeIdPtr& id) const;
  virtual void remove(const entity::NodeIdPtr& id);
  virtual void clear();
  virtual uint64_t size() const { return entries_.size(); }
  virtual void forEach(const Visitor& fn) const;
  // Updates commit, inserts put, removes remove; other kinds and null items are skipped.
  virtual void applyPatch(const Patch& patch);

  ThreadContract& owner() { return owner_; }
  const ThreadContract& owner() const { return owner_; }

 private:
  void checkWrite(const char* operation) const;

  entity::NodeIdMap<Property> entries_;
  ThreadContract owner_;
};

}  // namespace dataproc
