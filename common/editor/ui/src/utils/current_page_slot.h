#pragma once

#include <memory>

#include "foundation/src/context/context_collection.h"

namespace ui {

// The current page as the services read it: from the context collection, under its lock and
// through its page provider. Empty without a collection or a page.
struct CurrentPageSlot {
  static foundation::ContextCollection::PagePtr get(const std::shared_ptr<foundation::ContextCollection>& contexts) {
    return contexts ? contexts->currentPage() : nullptr;
  }
};

}  // namespace ui
