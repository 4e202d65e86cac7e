#include "motion/src/motion_references.h"

#include <set>
#include <vector>

#include "schema_gen/schema.h"

namespace motion {
namespace {

constexpr uint32_t kTimelineAssignmentsField = 418;

// The copy of a GUID through the map; null when it was not transferred.
std::shared_ptr<Schema::GUID> mappedGuid(const std::shared_ptr<Schema::GUID>& guid,
                                         const entity::NodeIdMap<entity::NodeIdPtr>& idMap) {
  if (!guid) return nullptr;
  auto id = entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(*guid, nullptr));
  auto it = idMap.find(id);
  if (it == idMap.end() || !it->second) return nullptr;
  return std::make_shared<Schema::GUID>(it->second->guid());
}

}  // namespace

bool nodechange_has_motion_binding(const std::shared_ptr<const Schema::NodeChange>& change) {
  return change && change->hasField(kTimelineAssignmentsField);
}

void remap_property_motion_references(Schema::NodeChange& property,
                                      const entity::NodeIdMap<entity::NodeIdPtr>& idMap) {
  if (idMap.empty()) return;
  if (auto definitions = property.timelineDefinitions(); definitions && definitions->entries()) {
    bool changed = false;
    std::vector<std::shared_ptr<Schema::TimelineDefinitionsMapEntry>> entries;
    for (const auto& entry : *definitions->entries()) {
      if (!entry) {
        entries.push_back(entry);
        continue;
      }
      auto copy = std::make_shared<Schema::TimelineDefinitionsMapEntry>(*entry);
      if (auto to = mappedGuid(entry->definitionId(), idMap)) {
        copy->set_definitionId(to);
        changed = true;
      }
      if (auto data = entry->definition()) {
        if (auto to = mappedGuid(data->parentTimelineId(), idMap)) {
          auto dataCopy = std::make_shared<Schema::TimelineData>(*data);
          dataCopy->set_parentTimelineId(to);
          copy->set_definition(dataCopy);
          changed = true;
        }
      }
      entries.push_back(std::move(copy));
    }
    if (changed) {
      auto map = std::make_shared<Schema::TimelineDefinitionsMap>();
      map->set_entries(entries);
      property.set_timelineDefinitions(map);
    }
  }
  if (auto assignments = property.timelineAssignments(); assignments && assignments->entries()) {
    bool changed = false;
    std::vector<std::shared_ptr<Schema::TimelineAssignmentsMapEntry>> entries;
    for (const auto& entry : *assignments->entries()) {
      auto key = entry ? entry->key() : nullptr;
      if (!key) {
        entries.push_back(entry);
        continue;
      }
      auto first = mappedGuid(key->field1(), idMap), second = mappedGuid(key->field2(), idMap);
      if (!first && !second) {
        entries.push_back(entry);
        continue;
      }
      auto keyCopy = std::make_shared<Schema::TimelineAssignmentKey>(*key);
      if (first) keyCopy->set_field1(first);
      if (second) keyCopy->set_field2(second);
      auto copy = std::make_shared<Schema::TimelineAssignmentsMapEntry>(*entry);
      copy->set_key(keyCopy);
      entries.push_back(std::move(copy));
      changed = true;
    }
    if (changed) {
      auto map = std::make_shared<Schema::TimelineAssignmentsMap>();
      map->set_entries(entries);
      property.set_timelineAssignments(map);
    }
  }
}

std::shared_ptr<Schema::VariableDataMap> join_consumption_maps(
    const std::shared_ptr<const Schema::VariableDataMap>& second,
    const std::shared_ptr<const Schema::VariableDataMap>& first) {
  std::vector<std::shared_ptr<Schema::VariableDataMapEntry>> entries;
  std::set<uint32_t> seen;
  for (const auto* map : {first.get(), second.get()}) {
    if (!map || !map->entries()) continue;
    for (const auto& entry : *map->entries()) {
      if (!entry || !entry->variableField()) continue;
      if (seen.insert(uint32_t(*entry->variableField())).second) entries.push_back(entry);
    }
  }
  if (entries.empty()) return nullptr;
  auto out = std::make_shared<Schema::VariableDataMap>();
  out->set_entries(entries);
  return out;
}

}  // namespace motion
