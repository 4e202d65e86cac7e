#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/src/nodes/node_classes.h"
#include "entity/src/pools/entity_pools.h"
#include "schema_gen/schema.h"

namespace entity {

using PaintList = std::vector<std::shared_ptr<Schema::Paint>>;
using SharedPaintList = std::shared_ptr<PaintList>;

// A stored value of a field's pool, sharing the pool's ownership; null for an unknown field or id.
template <class T>
std::shared_ptr<const T> resolve(const EntityPools& pools, uint32_t field, uint32_t id) {
  auto pool = pools.typedPoolForField<T>(field);
  const T* value = pool ? pool->get(id) : nullptr;
  return value ? std::shared_ptr<const T>(pool, value) : nullptr;
}

// The shared value an `std::any` holds as a shared pointer to const or to mutable T; null
// otherwise.
template <class T>
std::shared_ptr<const T> sharedValueOf(const std::any& value) {
  if (const auto* p = std::any_cast<std::shared_ptr<const T>>(&value)) return *p;
  if (const auto* p = std::any_cast<std::shared_ptr<T>>(&value)) return *p;
  return nullptr;
}

// The elements of a list id, each sharing the pool's ownership; item ids beyond the pool are
// skipped. Empty for 0xFFFFFFFF, an unknown list or a field without pool.
template <class T>
std::vector<std::shared_ptr<T>> resolveList(const EntityPools& pools, uint32_t field, uint32_t listId) {
  std::vector<std::shared_ptr<T>> out;
  if (listId == kNoId) return out;
  const ArrayPool::Entry* entry = pools.arrayPool().entry(listId);
  if (!entry || entry->count == 0) return out;
  auto pool = pools.typedPoolForField<T>(field);
  if (!pool) return out;
  out.reserve(entry->count);
  for (uint32_t i = 0; i < entry->count; ++i) {
    if (const T* element = pool->get(entry->words[i])) {
      out.push_back(std::shared_ptr<T>(pool, const_cast<T*>(element)));
    }
  }
  return out;
}

// Field 79 (version) and 387 (assetKey) as text; empty when absent or unresolved.
std::string getNodeVersion(const std::shared_ptr<const SharedPropertyGetter>& getter);
std::string getNodeVersion(const std::shared_ptr<BaseNodeMixin>& node);
std::string getAssetKey(const std::shared_ptr<const SharedPropertyGetter>& getter);
std::string getAssetKey(const std::shared_ptr<BaseNodeMixin>& node);
inline std::string getNodeAssetKey(const std::shared_ptr<BaseNodeMixin>& node) {
  return getAssetKey(node);
}
// Field 42; a fresh default TextData when absent, never null.
std::shared_ptr<const Schema::TextData> getTextData(const BaseNodeMixin& node);
// Field 31; null when absent.
std::shared_ptr<const Schema::VectorData> getVectorData(const BaseNodeMixin& node);

// The one shared empty paint list.
const PaintList& emptyPaintList();
// Fields 21 and 22 through the calling thread's cache: one list object per (field, id) per
// thread while the pools generation holds. Lists bound to variables are never cached.
const PaintList& getFillPaints(const FillPaintSource& node);
const PaintList& getStrokePaints(const StrokePaintSource& node);
const PaintList& getCachedPaintList(uint32_t field, uint32_t id);
bool needsNodeContext(uint32_t field, uint32_t id);
// The calling thread's keep-alive list: lists resolved for one node (what a node's
// resolveContextValue appends its answer to) stay valid on the thread until the pools change.
class PaintListCache {
 public:
  // Moves `list` into a new shared list kept alive on this thread and returns its address.
  static const PaintList* pushKeepAlive(PaintList&& list);
};
// A copy of a node's own paints of field 21 or 22.
void getNodePaints(PaintList& out, const BaseNodeMixin& node, const SceneNode* scene, uint32_t field);

}  // namespace entity
