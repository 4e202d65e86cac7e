#include "ui/src/interaction_env/interaction_environment.h"

#include "dataproc/src/commander.h"
#include "dataproc/src/display/display_reader.h"
#include "dataproc/src/tree/tree.h"

namespace ui {

void EditAccessState::refresh(const NodePtr& page) {
  refreshedPage = page;
  ++refreshCount;
}

InteractionEnvironment::InteractionEnvironment(
    const std::shared_ptr<dataproc::NodeTree>& tree, const std::shared_ptr<EditAccessState>& editAccess,
    const std::shared_ptr<selection::SelectionCollection>& selections,
    const std::shared_ptr<EditAccessTrigger>& editAccessTrigger,
    const std::shared_ptr<PageKeyedMap>& pageStates,
    const std::shared_ptr<dataproc::DisplayReader>& displayReader)
    : tree_(tree),
      editAccess_(editAccess),
      selections_(selections),
      editAccessTrigger_(editAccessTrigger),
      pageStates_(pageStates) {
  if (displayReader) {
    displayReader_ = displayReader;
  } else if (tree_) {
    displayReader_ = dataproc::DisplayReader::create(tree_);
  }
}

void InteractionEnvironment::refreshEditAccess() {
  if (!editAccess_) return;
  const foundation::RoleType role = editAccess_->roleHolder ? editAccess_->roleHolder->role : -1;
  bool editable = role == 1 || role == 2 || role == 3;
  if (role == 8) editable = !editAccess_->permissionChecker || editAccess_->permissionChecker(9);
  editAccess_->readOnly = !editable;
  editAccess_->refresh(editAccessTrigger_ ? editAccessTrigger_->page : nullptr);
  if (editAccessTrigger_) {
    editAccessTrigger_->notify([&](EditAccessListener& listener) { listener.onEditAccess(editAccess_); });
  }
}

int32_t RoleSwitcher::interactionModeFor(foundation::RoleType role) {
  switch (role) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 5:
      return 6;
    case 6:
      return 7;
    case 7:
    case 8:
      return 8;
    default:
      return -1;
  }
}

void RoleSwitcher::switchRole(const foundation::RoleType& role, bool dataUpload) {
  if (!contexts) return;
  const std::shared_ptr<foundation::RoleHolder>& holder = contexts->roleHolder();
  if (holder->role == role) return;
  if (commander) commander->setDataUploadEnabled(dataUpload);
  holder->role = role;
  const int32_t mode = interactionModeFor(role);
  if (mode >= 0) holder->interactionMode = mode;
}

}  // namespace ui
