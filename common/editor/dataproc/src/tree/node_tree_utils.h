#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "entity/src/nodes/base_node.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// The node's consumption map: fields 217 and 419 of its property view combined; null when the
// node has neither.
std::shared_ptr<const Schema::VariableDataMap> get_variable_consumption_map(
    const std::shared_ptr<entity::BaseNodeMixin>& node);
// Field 218 of the node's property view through the published pools; null when the view lacks it
// or no pools are published.
std::shared_ptr<const Schema::VariableModeBySetMap> get_variable_mode_by_set_map(
    const std::shared_ptr<entity::BaseNodeMixin>& node);

// Runs `fn` holding the one-byte spin lock `flag` (0 free, 1 held). `fn` must be short.
void run_locked(std::atomic<uint8_t>& flag, const std::function<void()>& fn);

}  // namespace dataproc
