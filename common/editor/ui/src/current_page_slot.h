#pragma once

#include <memory>

#include "foundation/src/context/context_collection.h"

namespace ui {

// The page the editor shows: held by the context collection, read under its lock and through its
// page provider. Read and written from any thread.
using CurrentPageSlot = foundation::ContextCollection;

inline foundation::ContextCollection::PagePtr currentPage(const std::shared_ptr<CurrentPageSlot>& slot) {
  return slot ? slot->get() : nullptr;
}

}  // namespace ui
