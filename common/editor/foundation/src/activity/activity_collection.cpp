#include "foundation/src/activity/activity_collection.h"

namespace foundation {

void ActivityCollection::deactivate() {
  if (deactivating_) return;
  deactivating_ = true;
}

void ActivityCollection::activate() {
  deactivating_ = false;
}

void ActivityTrigger::notifyActivated() const {
  notify([](ActivityListener& listener) { listener.activated(); });
}

void ActivityTrigger::notifyDeactivated() const {
  notify([](ActivityListener& listener) { listener.deactivated(); });
}

ActivityModule::ActivityModule()
    : collection_(std::make_shared<ActivityCollection>()), trigger_(std::make_shared<ActivityTrigger>()) {}

void ActivityModule::deactivate() {
  bool wasDeactivating = collection_->deactivating();
  collection_->deactivate();
  if (!wasDeactivating && trigger_) trigger_->notifyDeactivated();
}

void ActivityModule::activate() {
  bool wasDeactivating = collection_->deactivating();
  collection_->activate();
  if (wasDeactivating && trigger_) trigger_->notifyActivated();
}

}  // namespace foundation
