#include "dataproc/src/tree/node_tree_utils.h"

#include "entity/src/nodes/node_reads.h"
#include "motion/src/variable_consumption.h"
#include "schema_gen/schema.h"

namespace dataproc {

std::shared_ptr<const Schema::VariableDataMap> get_variable_consumption_map(
    const std::shared_ptr<entity::BaseNodeMixin>& node) {
  return node ? motion::get_variable_consumption_map(node->propertyView(), true) : nullptr;
}

std::shared_ptr<const Schema::VariableModeBySetMap> get_variable_mode_by_set_map(
    const std::shared_ptr<entity::BaseNodeMixin>& node) {
  constexpr uint32_t kModeBySetField = 218;
  entity::PropertyReaderPtr view = node ? node->propertyView() : nullptr;
  std::shared_ptr<entity::EntityPools> pools = entity::globalEntityPools();
  uint32_t word;
  if (!view || !pools || !view->has(kModeBySetField, true) || !view->getInto(kModeBySetField, word)) {
    return nullptr;
  }
  return entity::resolve<Schema::VariableModeBySetMap>(*pools, kModeBySetField, word);
}

void run_locked(std::atomic<uint8_t>& flag, const std::function<void()>& fn) {
  while (flag.exchange(1, std::memory_order_acquire) != 0) {
  }
  fn();
  flag.store(0, std::memory_order_release);
}

}  // namespace dataproc
