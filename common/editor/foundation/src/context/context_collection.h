#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/src/context/context_writer.h"

namespace entity {
class BaseNodeMixin;
}  // namespace entity

namespace foundation {

// The user's role in the document. 0, 5 and 7 are the restricted (viewing) roles, 3 the develop
// role.
using RoleType = int32_t;

// Holds the user's current role and the interaction mode installed for it.
struct RoleHolder {
  RoleType role = -1;
  int32_t interactionMode = -1;
};

// The editor's contexts as services see them: the editor mode (shared with the context state),
// the current page and the role holder. The current page is guarded by a recursive mutex; a
// provider, when installed, maps the held page to the page callers see.
class ContextCollection {
 public:
  using PagePtr = std::shared_ptr<entity::BaseNodeMixin>;
  using PageProvider = std::function<PagePtr(const PagePtr& held)>;

  ContextCollection();
  explicit ContextCollection(std::shared_ptr<Mode> mode);

  // The editor mode number (3 is the develop mode, 8 object editing).
  int32_t editMode() const { return mode_ ? mode_->mode : 0; }
  const std::shared_ptr<Mode>& mode() const { return mode_; }

  void setCurrentPage(PagePtr page);
  void set(PagePtr page) { setCurrentPage(std::move(page)); }
  PagePtr get() const { return currentPage(); }
  // The page as the provider maps it (the held page without a provider).
  PagePtr currentPage() const;
  // The held page, without the provider's mapping.
  PagePtr heldPage() const;
  void setPageProvider(PageProvider provider);

  const std::shared_ptr<RoleHolder>& roleHolder() const { return roleHolder_; }

 private:
  std::shared_ptr<Mode> mode_;
  mutable std::recursive_mutex mutex_;
  PagePtr page_;
  PageProvider provider_;
  std::shared_ptr<RoleHolder> roleHolder_ = std::make_shared<RoleHolder>();
};

}  // namespace foundation
