#include "foundation/src/context/context_writer.h"

namespace foundation {
namespace {

bool sameNode(const std::shared_ptr<const entity::NodeId>& a,
              const std::shared_ptr<const entity::NodeId>& b) {
  if (a == b) return true;
  return a && b && entity::NodeIdEqual()(a, b);
}

bool editableMode(int32_t mode) {
  return mode == 0 || mode == 6 || mode == 7 || mode == 8;
}

}  // namespace

bool StageScope::operator==(const StageScope& other) const {
  return kind == other.kind && sameNode(node, other.node);
}

void ContextWriter::announce(const Mode& oldMode) const {
  if (trigger_) trigger_->notifyModeChanged(oldMode, *state_->mode);
}

void ContextWriter::setEditing(int32_t value) {
  Mode& mode = *state_->mode;
  const Mode old = mode;
  if (mode.editing == value || !editableMode(mode.mode)) return;
  if (mode.mode == 8 && value != 0 && !allows(kEditingTool)) return;
  mode.editing = value;
  if (value != 0) mode.tool = kEditingTool;
  announce(old);
}

void ContextWriter::setTool(int32_t value) {
  Mode& mode = *state_->mode;
  const Mode old = mode;
  if (!allows(value) || mode.tool == value) return;
  mode.tool = value;
  mode.editing = 0;
  announce(old);
}

void ContextWriter::setMode(int32_t value) {
  Mode& mode = *state_->mode;
  const Mode old = mode;
  if (mode.mode == value) return;
  mode.mode = value;
  if (state_->policy) mode.tool = state_->policy->defaultTool();
  mode.editing = 0;
  announce(old);
}

void ContextWriter::setText(const std::string& text) {
  if (!text.empty()) state_->text = text;
}

bool ContextWriter::setStageScope(const StageScope& scope) {
  if (state_->stageScope == scope) return false;
  const StageScope old = state_->stageScope;
  state_->stageScope = scope;
  if (trigger_) trigger_->notifyStageScopeChanged(old, state_->stageScope);
  return true;
}

}  // namespace foundation

void PendingPageChangeFirer::fireIfPending(const std::shared_ptr<const entity::NodeId>& page) {
  if (!page || !holder_) return;
  entity::NodeIdPtr pending = holder_->pendingPage();
  if (!pending || !entity::NodeIdEqual()(pending, page)) return;
  if (std::shared_ptr<foundation::PendingPageChange> change = holder_->take())
    if (trigger_) trigger_->notifyPageChanged(change->oldPage, change->newPage);
}
