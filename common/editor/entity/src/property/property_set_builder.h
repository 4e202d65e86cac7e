#pragma once

#include <memory>

#include "entity/src/property/property.h"

namespace entity {

// Fills a fresh property set with the defaults of a new node, field by field through the set's
// writer.
class PropertySetBuilder {
 public:
  explicit PropertySetBuilder(std::shared_ptr<SharedProperty> property = std::make_shared<SharedProperty>())
      : property_(std::move(property)) {}

  const std::shared_ptr<SharedProperty>& property() const { return property_; }

  // The defaults every new shape starts from (miter limit, export settings).
  void applyCommonDefaults();
  // Common defaults, square unsmoothed corners, one visible solid white fill and no strokes
  // (both paint lists 0xFFFFFFFF when no pools are published).
  void applyFrameFillDefaults();
  // Exports draw the background (field 145 off).
  void applyExportBackgroundDefault();

 private:
  std::shared_ptr<SharedProperty> property_;
};

}  // namespace entity
