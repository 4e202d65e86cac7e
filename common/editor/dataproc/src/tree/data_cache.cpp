#include "dataproc/src/tree/data_cache.h"

namespace dataproc {

void DataCache::checkWrite(const char* operation) const {
  owner_.check(operation);
  checkCacheMutationAllowed(operation);
}

void DataCache::put(const entity::NodeIdPtr& id, const Property& properties) {
  if (!id) return;
  checkWrite("DataCache::put");
  entries_[id] = properties;
}

void DataCache::commit(const entity::NodeIdPtr& id, const Property& delta) {
  if (!id || !delta) return;
  checkWrite("DataCache::commit");
  auto it = entries_.find(id);
  if (it == entries_.end() || !it->second) return;
  it->second->merge(delta, false);
}

DataCache::Property DataCache::get(const entity::NodeIdPtr& id) const {
  if (!id) return nullptr;
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

bool DataCache::contains(const entity::NodeIdPtr& id) const {
  return id && entries_.count(id) != 0;
}

void DataCache::remove(const entity::NodeIdPtr& id) {
  if (!id) return;
  checkWrite("DataCache::remove");
  entries_.erase(id);
}

void DataCache::clear() {
  checkWrite("DataCache::clear");
  entries_.clear();
}

void DataCache::forEach(const Visitor& fn) const {
  if (!fn) return;
  for (const auto& [id, property] : entries_) fn(id, property);
}

void DataCache::applyPatch(const Patch& patch) {
  for (const auto& [id, item] : patch.changes()) {
    if (!item) continue;
    switch (item->kind) {
      case PatchItemKind::kUpdate:
        commit(id, item->property);
        break;
      case PatchItemKind::kInsert:
        put(id, item->property);
        break;
      case PatchItemKind::kRemove:
        remove(id);
        break;
      default:
        break;
    }
  }
}

}  // namespace dataproc
