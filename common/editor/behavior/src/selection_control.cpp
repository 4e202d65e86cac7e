#include "behavior/src/selection_control.h"

#include "selection/src/selection_collection.h"

namespace behavior {

void SelectionControl::load(uint64_t version) {
  if (resetMark) {
    resetMark = 0;
    loadedVersion = 0;
    return;
  }
  loadedVersion = version;
}

std::shared_ptr<SelectionControl> SelectionControlCollection::at(const NodePtr& page) const {
  if (!page || !page->nodeId()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = controls_.find(page->nodeId());
  return found == controls_.end() ? nullptr : found->second;
}

std::shared_ptr<SelectionControl> SelectionControlCollection::controlFor(const NodePtr& page) {
  if (!page || !page->nodeId()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = controls_[page->nodeId()];
  if (!slot) slot = std::make_shared<SelectionControl>();
  return slot;
}

void SelectionControlCollection::notifyListeners3(
    const NodePtr& page, const std::shared_ptr<selection::SelectionAccessor>& selection,
    const std::shared_ptr<SelectionControl>& control) {
  trigger_.notify(
      [&](SelectionControlListener& listener) { listener.onSelectionControl(page, selection, control); });
}

void SelectionControlCollection::notifyListeners4(
    const NodePtr& page, const std::shared_ptr<selection::SelectionAccessor>& selection,
    const std::shared_ptr<SelectionControl>& control, int32_t reason) {
  trigger_.notify([&](SelectionControlListener& listener) {
    listener.onSelectionControl(page, selection, control, reason);
  });
}

void SelectionControlSwitches::set(bool SelectionControl::*member, bool value, bool notify) {
  std::shared_ptr<SelectionControl> control = controls ? controls->at(page) : nullptr;
  if (!control || control.get()->*member == value) return;
  control.get()->*member = value;
  auto accessor = selections ? selections->nodeAccessorFor(page) : nullptr;
  if (notify) controls->notifyListeners3(page, accessor, control);
}

void SelectionControlFlags::setSelectionHidden(bool hidden, bool notify) {
  std::shared_ptr<SelectionControl> control = controls ? controls->at(page) : nullptr;
  if (!control || control->selectionHidden == hidden) return;
  control->selectionHidden = hidden;
  auto accessor = selections ? selections->nodeAccessorFor(page) : nullptr;
  if (notify) controls->notifyListeners3(page, accessor, control);
}

void DevelopHighlightCollection::set(const NodePtr& page, std::shared_ptr<DevelopHighlightData> data) {
  if (!page || !page->nodeId()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[page->nodeId()] = std::move(data);
}

std::shared_ptr<DevelopHighlightData> DevelopHighlightCollection::get(const NodePtr& page) const {
  if (!page || !page->nodeId()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(page->nodeId());
  return found == entries_.end() ? nullptr : found->second;
}

}  // namespace behavior
