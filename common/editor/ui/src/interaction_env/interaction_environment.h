#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/src/context/context_collection.h"
#include "foundation/src/trigger.h"
#include "interaction/src/data_upload.h"

namespace entity {
class BaseNodeMixin;
}  // namespace entity
namespace dataproc {
class NodeTree;
class Commander;
class DisplayReader;
}  // namespace dataproc
namespace selection {
class SelectionCollection;
}  // namespace selection

namespace ui {

class PageKeyedMap;
using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

// The shared interaction state of the UI context; holds the data-upload switch.
using InteractionState = interaction::DispatchState;

// Whether the editing tools may change the document, for the user's role.
struct EditAccessState {
  std::shared_ptr<foundation::RoleHolder> roleHolder;
  // Asked for role 8: whether the user holds a permission (9 is editing).
  std::function<bool(int32_t permission)> permissionChecker;
  bool readOnly = false;
  NodePtr refreshedPage;
  uint64_t refreshCount = 0;

  // Refreshes the data cached for the page.
  void refresh(const NodePtr& page);
};

class EditAccessListener {
 public:
  virtual ~EditAccessListener() = default;
  virtual std::string name() const = 0;
  virtual void onEditAccess(const std::shared_ptr<EditAccessState>& state) = 0;
};

// Told when the edit access changes; holds the page the edit access applies to.
class EditAccessTrigger : public foundation::Trigger<EditAccessListener> {
 public:
  EditAccessTrigger() : foundation::Trigger<EditAccessListener>("EditAccessTrigger") {}
  NodePtr page;
};

// The engine objects the role update and the selection and hover receivers work with.
class InteractionEnvironment {
 public:
  InteractionEnvironment(const std::shared_ptr<dataproc::NodeTree>& tree,
                         const std::shared_ptr<EditAccessState>& editAccess,
                         const std::shared_ptr<selection::SelectionCollection>& selections,
                         const std::shared_ptr<EditAccessTrigger>& editAccessTrigger,
                         const std::shared_ptr<PageKeyedMap>& pageStates,
                         const std::shared_ptr<dataproc::DisplayReader>& displayReader);

  // Sets the read-only switch from the held role (editing for roles 1, 2, 3, and 8 unless the
  // permission checker denies editing), refreshes the state for the trigger's page and tells the
  // trigger's listeners.
  void refreshEditAccess();

  const std::shared_ptr<dataproc::DisplayReader>& displayReader() const { return displayReader_; }

 private:
  std::shared_ptr<dataproc::NodeTree> tree_;
  std::shared_ptr<EditAccessState> editAccess_;
  std::shared_ptr<selection::SelectionCollection> selections_;
  std::shared_ptr<EditAccessTrigger> editAccessTrigger_;
  std::shared_ptr<PageKeyedMap> pageStates_;
  std::shared_ptr<dataproc::DisplayReader> displayReader_;
};

// Switches the user's role: the commander's data-upload flag, the role holder and the
// interaction mode.
struct RoleSwitcher {
  std::shared_ptr<foundation::ContextCollection> contexts;
  std::shared_ptr<void> roleObjectA;
  std::shared_ptr<void> roleObjectB;
  std::shared_ptr<dataproc::Commander> commander;

  // The interaction mode installed for a role; -1 for none (role 4 and values above 8).
  static int32_t interactionModeFor(foundation::RoleType role);
  void switchRole(const foundation::RoleType& role, bool dataUpload);
};

}  // namespace ui
