#include "entity/src/instance/top_instance_property.h"

namespace instance {

std::shared_ptr<entity::SharedProperty> makeTopInstanceProperty(
    const std::shared_ptr<entity::BaseNodeMixin>& node) {
  entity::PropertyReaderPtr view = node ? node->propertyView() : nullptr;
  return view ? view->clone() : nullptr;
}

}  // namespace instance
