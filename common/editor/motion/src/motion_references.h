#pragma once

#include <memory>

#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"
#include "schema_gen/schema_fwd.h"

namespace motion {

// True when the change binds its node to a timeline (its timeline assignments, field 418).
bool nodechange_has_motion_binding(const std::shared_ptr<const Schema::NodeChange>& change);

// Rewrites the node references of the set's timeline definitions (417) and assignments (418)
// through an old-to-new id map (GUIDs looked up as ids without parent); references outside the
// map stay. Nothing happens for an empty map.
void remap_property_motion_references(Schema::NodeChange& property,
                                      const entity::NodeIdMap<entity::NodeIdPtr>& idMap);

// A new map of the entries of `first`, then of `second`, keeping the first entry met per
// variable field and skipping entries without one; null when none remains.
std::shared_ptr<Schema::VariableDataMap> join_consumption_maps(
    const std::shared_ptr<const Schema::VariableDataMap>& second,
    const std::shared_ptr<const Schema::VariableDataMap>& first);

}  // namespace motion
