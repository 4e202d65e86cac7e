#include "foundation/src/utils/auto_layout_container.h"

namespace foundation {

bool isAutoLayoutCapableType(uint32_t type) {
  switch (type) {
    case 4:
    case 15:
    case 16:
    case 32:
    case 37:
    case 38:
      return true;
    default:
      return false;
  }
}

bool isAutoLayoutContainer(const std::shared_ptr<entity::BaseNodeMixin>& node) {
  constexpr uint32_t kStackModeField = 58;
  if (!node || !isAutoLayoutCapableType(uint32_t(node->nodeType()))) return false;
  entity::PropertyReaderPtr view = node->propertyView();
  uint32_t mode;
  return view && view->getInto(kStackModeField, mode) && (mode == 1 || mode == 2);
}

}  // namespace foundation
