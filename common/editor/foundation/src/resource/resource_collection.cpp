#include "foundation/src/resource/resource_collection.h"

#include <utility>

#include "absl/log/log.h"

namespace foundation {

void ResourceCollection::setFlag(const std::string& name, uint8_t kind) {
  {
    std::lock_guard lock(mutex_);
    kinds_[name] = kind;
    pending_.insert(name);
  }
  registrationTrigger_.notify(
      [&](ResourceRegistrationListener& listener) { listener.onResourceRegistered(name, kind); });
}

void ResourceCollection::registerResourceLoaderCallback(const std::string& name, uint8_t kind,
                                                        ResourceCallback callback) {
  if (kind == 0) return;
  if (auto subManager = subManagerOfKind(kind)) {
    subManager->registerLoaderCallback(name, std::move(callback));
  } else {
    LOG(INFO) << "ResourceCollection::registerResourceLoaderCallback: sub_manager not found";
  }
}

void ResourceCollection::registerResourceBufferCallback(const std::string& name, uint8_t kind,
                                                        ResourceCallback callback) {
  if (kind == 0) return;
  if (auto subManager = subManagerOfKind(kind)) {
    subManager->registerBufferCallback(name, std::move(callback));
  } else {
    LOG(INFO) << "ResourceCollection::registerResourceBufferCallback: sub_manager not found";
  }
}

std::shared_ptr<ResourceSubManager> ResourceCollection::subManagerOfKind(uint8_t kind) const {
  std::lock_guard lock(mutex_);
  auto it = subManagers_.find(kind);
  return it == subManagers_.end() ? nullptr : it->second;
}

std::shared_ptr<ResourceSubManager> ResourceCollection::findSubManager(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto kind = kinds_.find(name);
  if (kind == kinds_.end()) return nullptr;
  auto it = subManagers_.find(kind->second);
  return it == subManagers_.end() ? nullptr : it->second;
}

bool ResourceCollection::notifyLoadSuccess(const std::string& name, uint32_t flags, const uint8_t* bytes,
                                           uint64_t size) {
  clearPending(name);
  if (auto subManager = findSubManager(name)) {
    return subManager->onLoadSuccess(name, flags, bytes, size);
  }
  LOG(INFO) << "ResourceCollection::notifyLoadSuccess: sub_manager not found";
  return false;
}

void ResourceCollection::notifyLoadFailure(const std::string& name) {
  clearPending(name);
  if (auto subManager = findSubManager(name)) {
    subManager->onLoadFailure(name);
    return;
  }
  LOG(INFO) << "ResourceCollection::notifyLoadFailure: sub_manager not found";
}

void ResourceCollection::notifyResourceMissing(const std::string& name) {
  clearPending(name);
  if (auto subManager = findSubManager(name)) {
    subManager->onResourceMissing(name);
    return;
  }
  LOG(INFO) << "ResourceCollection::notifyResourceMissing: sub_manager not found";
}

void ResourceCollection::clearPending(const std::string& name) {
  std::lock_guard lock(mutex_);
  pending_.erase(name);
}

size_t ResourceCollection::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void ResourceCollection::setSubManager(uint8_t kind, std::shared_ptr<ResourceSubManager> subManager) {
  std::shared_ptr<ResourceSubManager> previous;
  std::lock_guard lock(mutex_);
  auto it = subManagers_.find(kind);
  if (it != subManagers_.end()) previous = std::move(it->second);
  if (subManager) {
    subManagers_[kind] = std::move(subManager);
  } else if (it != subManagers_.end()) {
    subManagers_.erase(it);
  }
}

}  // namespace foundation
