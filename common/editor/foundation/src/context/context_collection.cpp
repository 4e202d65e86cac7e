#include "foundation/src/context/context_collection.h"

#include <utility>

namespace foundation {

ContextCollection::ContextCollection() : mode_(std::make_shared<Mode>()) {}

ContextCollection::ContextCollection(std::shared_ptr<Mode> mode)
    : mode_(mode ? std::move(mode) : std::make_shared<Mode>()) {}

void ContextCollection::setCurrentPage(PagePtr page) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  page_ = std::move(page);
}

ContextCollection::PagePtr ContextCollection::currentPage() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return provider_ ? provider_(page_) : page_;
}

ContextCollection::PagePtr ContextCollection::heldPage() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return page_;
}

void ContextCollection::setPageProvider(PageProvider provider) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  provider_ = std::move(provider);
}

}  // namespace foundation
