#include "entity/src/nodes/node_reads.h"

#include <list>
#include <unordered_map>

#include "entity/src/utils/property.h"

namespace entity {
namespace {

constexpr uint32_t kVectorDataField = 31;
constexpr uint32_t kTextDataField = 42;
constexpr uint32_t kVersionField = 79;
constexpr uint32_t kAssetKeyField = 387;
constexpr uint32_t kFillPaintsField = 21;
constexpr uint32_t kStrokePaintsField = 22;

uint64_t keyOf(uint32_t field, uint32_t id) {
  return (uint64_t(field) << 32) | id;
}

bool dependsOnVariables(const Schema::Paint& paint) {
  if (paint.colorVar()) return true;
  if (const auto* stops = paint.stopsVar()) {
    for (const auto& stop : *stops) {
      if (stop && stop->colorVar()) return true;
    }
  }
  return false;
}

bool anyDependsOnVariables(const PaintList& list) {
  for (const auto& paint : list) {
    if (paint && dependsOnVariables(*paint)) return true;
  }
  return false;
}

// The calling thread's resolved paint lists of the current pools generation.
struct ThreadPaintLists {
  uint32_t generation = 0;
  bool started = false;
  std::list<uint64_t> order;  // least recently used first
  std::unordered_map<uint64_t, std::pair<SharedPaintList, std::list<uint64_t>::iterator>> entries;
  std::vector<SharedPaintList> keepAlive;

  ThreadPaintLists() { entries.max_load_factor(1.0f); }

  void validate() {
    const uint32_t current = globalEntityPoolsGeneration();
    if (started && generation == current) return;
    order.clear();
    entries.clear();
    keepAlive.clear();
    generation = current;
    started = true;
  }
  const PaintList& insert(uint64_t key, PaintList&& list) {
    auto shared = std::make_shared<PaintList>(std::move(list));
    order.push_back(key);
    entries.emplace(key, std::make_pair(shared, std::prev(order.end())));
    return *shared;
  }
};

ThreadPaintLists& paintCache() {
  thread_local ThreadPaintLists cache;
  cache.validate();
  return cache;
}

PaintList resolvePaints(uint32_t field, uint32_t id) {
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  return pools ? resolveList<Schema::Paint>(*pools, field, id) : PaintList();
}

const PaintList& paintsOf(const PaintSource& node, uint32_t field) {
  auto getter = node.property();
  uint32_t id;
  if (!getter || !getter->getInto(field, id)) return emptyPaintList();
  if (!needsNodeContext(field, id)) return getCachedPaintList(field, id);
  if (node.resolveContextValue(field, id, node.paintNode())) {
    ThreadPaintLists& cache = paintCache();
    return cache.keepAlive.empty() || !cache.keepAlive.back() ? emptyPaintList() : *cache.keepAlive.back();
  }
  return getCachedPaintList(field, id);
}

}  // namespace

std::string getNodeVersion(const std::shared_ptr<const SharedPropertyGetter>& getter) {
  return pooledFieldText(getter.get(), kVersionField);
}
std::string getNodeVersion(const std::shared_ptr<BaseNodeMixin>& node) {
  return node ? pooledFieldText(node->property().get(), kVersionField) : std::string();
}
std::string getAssetKey(const std::shared_ptr<const SharedPropertyGetter>& getter) {
  return pooledFieldText(getter.get(), kAssetKeyField);
}
std::string getAssetKey(const std::shared_ptr<BaseNodeMixin>& node) {
  return node ? pooledFieldText(node->property().get(), kAssetKeyField) : std::string();
}

std::shared_ptr<const Schema::TextData> getTextData(const BaseNodeMixin& node) {
  auto getter = node.property();
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (getter && pools && getter->has(kTextDataField, true)) {
    if (auto value = resolve<Schema::TextData>(*pools, kTextDataField, getter->get(kTextDataField)))
      return value;
  }
  return std::make_shared<const Schema::TextData>();
}

std::shared_ptr<const Schema::VectorData> getVectorData(const BaseNodeMixin& node) {
  auto getter = node.property();
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  uint32_t id;
  if (!getter || !pools || !getter->getInto(kVectorDataField, id)) return nullptr;
  return resolve<Schema::VectorData>(*pools, kVectorDataField, id);
}

const PaintList& emptyPaintList() {
  static const PaintList empty;
  return empty;
}

const PaintList& getCachedPaintList(uint32_t field, uint32_t id) {
  if (id == kNoId) return emptyPaintList();
  ThreadPaintLists& cache = paintCache();
  const uint64_t key = keyOf(field, id);
  auto it = cache.entries.find(key);
  if (it != cache.entries.end()) {
    cache.order.splice(cache.order.end(), cache.order, it->second.second);
    return *it->second.first;
  }
  PaintList list = resolvePaints(field, id);
  if (list.empty()) return emptyPaintList();
  if (anyDependsOnVariables(list)) {
    cache.keepAlive.push_back(std::make_shared<PaintList>(std::move(list)));
    return *cache.keepAlive.back();
  }
  return cache.insert(key, std::move(list));
}

bool needsNodeContext(uint32_t field, uint32_t id) {
  if (id == kNoId) return false;
  ThreadPaintLists& cache = paintCache();
  const uint64_t key = keyOf(field, id);
  if (cache.entries.count(key)) return false;
  PaintList list = resolvePaints(field, id);
  if (anyDependsOnVariables(list)) return true;
  if (!list.empty()) cache.insert(key, std::move(list));
  return false;
}

const PaintList* PaintListCache::pushKeepAlive(PaintList&& list) {
  ThreadPaintLists& cache = paintCache();
  cache.keepAlive.push_back(std::make_shared<PaintList>(std::move(list)));
  return cache.keepAlive.back().get();
}

const PaintList& getFillPaints(const FillPaintSource& node) {
  return paintsOf(node, kFillPaintsField);
}

const PaintList& getStrokePaints(const StrokePaintSource& node) {
  return paintsOf(node, kStrokePaintsField);
}

void getNodePaints(PaintList& out, const BaseNodeMixin& node, const SceneNode* scene, uint32_t field) {
  if (scene) {
    out = field == kFillPaintsField ? getFillPaints(*scene) : getStrokePaints(*scene);
    return;
  }
  out.clear();
  auto getter = node.property();
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (getter && pools && getter->has(field, true))
    out = resolveList<Schema::Paint>(*pools, field, node.get(field));
}

}  // namespace entity
