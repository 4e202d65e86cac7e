#pragma once

#include <memory>

#include "dataproc/src/display/display_reader.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

// The values of display-only commits, laid over the document by its display reader: the editor
// replaces them at each such commit and their users empty them with clear().
class DisplayOverrideMap : public DisplayProvider {
 public:
  using Values = entity::NodeIdMap<std::shared_ptr<entity::SharedProperty>>;

  DisplayOverrideMap() = default;
  explicit DisplayOverrideMap(std::weak_ptr<DisplayReader> displayReader)
      : displayReader_(std::move(displayReader)) {}

  // Replaces the overrides. Ids that keep an override keep their property object, refilled in
  // place when a field differs; the reader hears of the changed fields and of the ids that gained
  // or lost an override.
  void replaceAll(const Values& values);
  // Removes every override, reporting each removed id as a whole-node change.
  void clear();
  std::shared_ptr<entity::SharedProperty> overrideFor(const entity::NodeIdPtr& id) const;
  entity::PropertyReaderPtr getOverlay(const entity::NodeIdPtr& id) const override { return overrideFor(id); }
  size_t size() const { return overrides_.size(); }

 private:
  void deliver(const DisplayChange& change, const std::shared_ptr<DisplayReader>& reader);

  std::weak_ptr<DisplayReader> displayReader_;
  Values overrides_;
};

// The names the editor and the override-provider users know these by.
using NodeOverrideProvider = DisplayProvider;
using EditorDisplayOverlay = DisplayOverrideMap;

}  // namespace dataproc
