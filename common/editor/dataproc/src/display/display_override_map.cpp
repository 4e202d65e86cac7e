#include "dataproc/src/display/display_override_map.h"

#include <optional>

#include "dataproc/src/display/display_write_lock.h"

namespace dataproc {
namespace {

// The fields whose presence or word differs between the two sets' own values.
entity::ProKeyBitSet differingFields(const entity::SharedProperty& before,
                                     const entity::SharedProperty& after) {
  entity::ProKeyBitSet differing;
  (before.keys(false) | after.keys(false)).forEach([&](uint32_t field) {
    uint32_t a = 0;
    uint32_t b = 0;
    bool hasA = before.getOwn(field, a);
    bool hasB = after.getOwn(field, b);
    if (hasA != hasB || a != b) differing.add(field);
  });
  return differing;
}

}  // namespace

std::shared_ptr<entity::SharedProperty> DisplayOverrideMap::overrideFor(const entity::NodeIdPtr& id) const {
  if (!id) return nullptr;
  auto it = overrides_.find(id);
  return it == overrides_.end() ? nullptr : it->second;
}

void DisplayOverrideMap::deliver(const DisplayChange& change, const std::shared_ptr<DisplayReader>& reader) {
  if (reader && !change.empty()) reader->onProviderChanged(this, change);
}

void DisplayOverrideMap::replaceAll(const Values& values) {
  std::shared_ptr<DisplayReader> reader = displayReader_.lock();
  DisplayBatch batch(reader);
  DisplayChange change;
  {
    DisplayWriteLock lock;
    for (const auto& [id, property] : overrides_) {
      auto it = values.find(id);
      if (it == values.end() || !it->second) change.rebuiltNodes.insert(id);
    }
    Values next;
    next.reserve(values.size());
    for (const auto& [id, property] : values) {
      if (!id || !property) continue;
      auto old = overrides_.find(id);
      if (old != overrides_.end() && old->second) {
        const std::shared_ptr<entity::SharedProperty>& kept = old->second;
        entity::ProKeyBitSet changed = differingFields(*kept, *property);
        if (!changed.empty()) {
          kept->clear();
          property->keys(false).forEach([&](uint32_t field) {
            uint32_t word = 0;
            if (property->getOwn(field, word)) kept->set(field, word);
          });
          change.changedFields[id] = changed;
        }
        next[id] = kept;
      } else {
        next[id] = property;
        change.rebuiltNodes.insert(id);
      }
    }
    overrides_.swap(next);
  }
  // The reader asks this provider again for each id, so the new map must be in place first.
  deliver(change, reader);
}

void DisplayOverrideMap::clear() {
  if (overrides_.empty()) return;
  std::shared_ptr<DisplayReader> reader = displayReader_.lock();
  DisplayBatch batch(reader);
  DisplayChange change;
  {
    DisplayWriteLock lock;
    for (const auto& [id, property] : overrides_) change.rebuiltNodes.insert(id);
    Values().swap(overrides_);
  }
  deliver(change, reader);
}

}  // namespace dataproc
