#include "dataproc/src/tree/parameter_consumption_map_provider.h"

#include <any>
#include <unordered_map>

#include "entity/src/instance/variable_bindings.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property_chain_keeper.h"
#include "motion/src/motion_references.h"

namespace dataproc {

namespace {

constexpr uint32_t kField = 419;
constexpr uint32_t kInstanceType = 16;

struct MemoEntry {
  uint32_t own;
  uint32_t source;
  uint32_t result;
};
using Memo = entity::NodeIdMap<std::unordered_map<uint32_t, MemoEntry>>;

Memo& memo() {
  thread_local Memo memo;
  return memo;
}

std::shared_ptr<const Schema::VariableDataMap> mapOf(const entity::EntityPools* pools, uint32_t word) {
  return pools ? entity::sharedValueOf<Schema::VariableDataMap>(pools->resolveAny(kField, word)) : nullptr;
}

uint32_t internWord(uint32_t field, const std::any& value) {
  if (auto pools = entity::globalEntityPools()) return pools->internAny(field, value);
  if (const auto* u = std::any_cast<uint32_t>(&value)) return *u;
  return 0;
}

}  // namespace

const entity::ProKeyBitSet& ParameterConsumptionMapProvider::providedFields() const {
  static const entity::ProKeyBitSet kFields{kField};
  return kFields;
}

bool ParameterConsumptionMapProvider::sourceMapWord(const NodePtr& node, uint32_t& word) {
  NodePtr source = node ? node->inheritSource() : nullptr;
  entity::PropertyReaderPtr view = source ? source->propertyView() : nullptr;
  return view && view->getInto(kField, word);
}

bool ParameterConsumptionMapProvider::ownMapWord(const NodePtr& node, uint32_t& word) {
  if (!node) return false;
  auto keeper = node->overrideKeeper();
  if (uint32_t(node->nodeType()) == kInstanceType && node->nodeId() && !node->nodeId()->parent()) {
    uint32_t keeperWord = 0;
    const bool own = keeper && keeper->getOwn(kField, keeperWord);
    entity::PropertyReaderPtr layout = node->layoutView();
    const bool derived = layout && layout->has(kField, false);
    if (!own && !derived) return false;
    if (!derived) {
      word = keeperWord;
    } else if (!own) {
      word = layout->get(kField);
    } else {
      auto pools = entity::globalEntityPools();
      uint32_t layoutWord = 0;
      layout->getInto(kField, layoutWord);
      auto joined =
          motion::join_consumption_maps(mapOf(pools.get(), layoutWord), mapOf(pools.get(), keeperWord));
      if (!joined) joined = std::make_shared<Schema::VariableDataMap>();
      if (!joined->entries()) joined->set_entries({});
      word = internWord(kField, std::any(joined));
    }
    return true;
  }
  return keeper && keeper->getOwn(kField, word);
}

bool ParameterConsumptionMapProvider::provides(ITree*, const NodePtr& node, uint32_t field) {
  uint32_t own = 0, source = 0;
  return field == kField && node && node->inheritFrom() && ownMapWord(node, own) &&
         sourceMapWord(node, source);
}

bool ParameterConsumptionMapProvider::provideInto(ITree*, const NodePtr& node, uint32_t field,
                                                  uint32_t& word) {
  uint32_t own = 0, source = 0;
  if (field != kField || !node || !node->inheritFrom() || !ownMapWord(node, own) ||
      !sourceMapWord(node, source))
    return false;
  Memo& m = memo();
  if (m.size() >= kMemoNodeLimit) m.clear();
  auto [it, inserted] = m.try_emplace(node->nodeId());
  if (inserted) {
    it->second.max_load_factor(1.0f);
    it->second.reserve(8);
  }
  auto& fields = it->second;
  if (auto found = fields.find(kField);
      found != fields.end() && found->second.own == own && found->second.source == source) {
    word = found->second.result;
    return true;
  }
  auto pools = entity::globalEntityPools();
  auto ownMap = mapOf(pools.get(), own);
  if (ownMap) {
    if (auto merged = variable::merge_consumption_map(mapOf(pools.get(), source), ownMap)) {
      word = internWord(kField, std::any(std::shared_ptr<Schema::VariableDataMap>(merged)));
      fields[kField] = MemoEntry{own, source, word};
      return true;
    }
  }
  word = own;
  return true;
}

size_t ParameterConsumptionMapProvider::memoSize() {
  return memo().size();
}

}  // namespace dataproc
