#include "vexa/src/gpu/resource_cache.h"

#include <algorithm>
#include <thread>

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"

namespace vexa {

void Resource::assignUniqueKey(const UniqueKey& key) {
  if (context_ == nullptr) return;
  if (key.empty()) {
    if (!uniqueKey_.empty()) context_->resourceCache()->removeUniqueKey(this);
    return;
  }
  if (key != uniqueKey_) context_->resourceCache()->changeUniqueKey(this, key);
}

void Resource::removeUniqueKey() {
  if (context_ != nullptr && !uniqueKey_.empty()) context_->resourceCache()->removeUniqueKey(this);
}

ResourceCache::ResourceCache(Context* context)
    : context_(context), returnQueue_(ReleasedResourceQueue::Make()) {}

ResourceCache::~ResourceCache() {
  releaseAll();
}

std::shared_ptr<Resource> ResourceCache::wrap(Resource* resource) {
  auto handle = returnQueue_->wrap(resource);
  resource->weakThis_ = handle;
  return handle;
}

void ResourceCache::moveTo(Resource* resource, std::list<Resource*>* list) {
  list->push_back(resource);
  resource->cacheList_ = list;
  resource->listPosition_ = std::prev(list->end());
}

void ResourceCache::unlink(Resource* resource) {
  if (resource->cacheList_ == nullptr) return;
  resource->cacheList_->erase(resource->listPosition_);
  resource->cacheList_ = nullptr;
}

std::shared_ptr<Resource> ResourceCache::addResource(Resource* resource, const ScratchKey& scratchKey) {
  resource->context_ = context_;
  resource->scratchKey_ = scratchKey;
  if (!scratchKey.empty()) scratchKeyMap_[scratchKey].push_back(resource);
  totalBytes_ += resource->memoryUsage();
  moveTo(resource, &nonpurgeableResources_);
  return wrap(resource);
}

std::shared_ptr<Resource> ResourceCache::refResource(Resource* resource) {
  if (auto handle = resource->weakThis_.lock()) return handle;
  processUnreferencedResources();
  // The last handle may have been dropped on another thread after it expired but before its
  // push reached the queue: wait for it to arrive before moving it between lists.
  while (resource->cacheList_ == &nonpurgeableResources_) {
    std::this_thread::yield();
    processUnreferencedResources();
  }
  unlink(resource);
  purgeableBytes_ -= resource->memoryUsage();
  moveTo(resource, &nonpurgeableResources_);
  return wrap(resource);
}

void ResourceCache::removeResource(Resource* resource) {
  if (!resource->uniqueKey_.empty()) {
    uniqueKeyMap_.erase(resource->uniqueKey_);
    resource->uniqueKey_ = UniqueKey();
  }
  if (!resource->scratchKey_.empty()) {
    auto found = scratchKeyMap_.find(resource->scratchKey_);
    if (found != scratchKeyMap_.end()) {
      auto& list = found->second;
      list.erase(std::remove(list.begin(), list.end(), resource), list.end());
      if (list.empty()) scratchKeyMap_.erase(found);
    }
  }
  totalBytes_ -= resource->memoryUsage();
  delete resource;
}

void ResourceCache::processUnreferencedResources() {
  ReturnableObject* object = nullptr;
  while (returnQueue_->tryDequeue(&object)) {
    auto* resource = static_cast<Resource*>(object);
    unlink(resource);
    if (resource->scratchKey_.empty() && resource->uniqueKey_.useCount() < 2) {
      removeResource(resource);
      continue;
    }
    moveTo(resource, &purgeableResources_);
    purgeableBytes_ += resource->memoryUsage();
    resource->lastUsedTime_ = currentTime_;
  }
}

std::shared_ptr<Resource> ResourceCache::findScratchResource(const ScratchKey& key) {
  auto found = scratchKeyMap_.find(key);
  if (found == scratchKeyMap_.end()) return nullptr;
  const int64_t completed = context_->gpu()->queue()->completedTime();
  for (auto* resource : found->second) {
    if (resource->weakThis_.expired() && resource->uniqueKey_.useCount() <= 1 &&
        resource->lastUsedTime_ <= completed) {
      return refResource(resource);
    }
  }
  return nullptr;
}

std::shared_ptr<Resource> ResourceCache::findUniqueResource(const UniqueKey& key) {
  auto found = uniqueKeyMap_.find(key);
  if (found == uniqueKeyMap_.end()) return nullptr;
  auto* resource = found->second;
  if (resource->uniqueKey_.useCount() > 1) return refResource(resource);
  uniqueKeyMap_.erase(found);
  resource->uniqueKey_ = UniqueKey();
  return nullptr;
}

bool ResourceCache::hasUniqueResource(const UniqueKey& key) {
  auto found = uniqueKeyMap_.find(key);
  if (found == uniqueKeyMap_.end()) return false;
  auto* resource = found->second;
  if (resource->uniqueKey_.useCount() > 1) return true;
  uniqueKeyMap_.erase(found);
  resource->uniqueKey_ = UniqueKey();
  return false;
}

void ResourceCache::changeUniqueKey(Resource* resource, const UniqueKey& key) {
  auto found = uniqueKeyMap_.find(key);
  if (found != uniqueKeyMap_.end() && found->second != resource) removeUniqueKey(found->second);
  if (!resource->uniqueKey_.empty()) uniqueKeyMap_.erase(resource->uniqueKey_);
  resource->uniqueKey_ = key;
  uniqueKeyMap_[key] = resource;
}

void ResourceCache::removeUniqueKey(Resource* resource) {
  if (!resource->uniqueKey_.empty()) uniqueKeyMap_.erase(resource->uniqueKey_);
  resource->uniqueKey_ = UniqueKey();
}

void ResourceCache::updateCurrentTime() {
  currentTime_ = context_->gpu()->queue()->currentTime;
}

void ResourceCache::advanceFrameAndPurge() {
  frameTimes_.push_back(currentTime_);
  while (frameTimes_.size() > expirationFrames_ + 1) frameTimes_.pop_front();
  purgeAsNeeded();
}

void ResourceCache::purgeResourcesByLRU(bool keepHeld, const StopPredicate& stop) {
  // Resources moved to the back are met again, so walk up to the end as it is now and then on.
  auto it = purgeableResources_.begin();
  while (it != purgeableResources_.end()) {
    Resource* resource = *it;
    if (stop(resource)) break;
    ++it;
    if (keepHeld) {
      if (resource->uniqueKey_.useCount() <= 1) {
        unlink(resource);
        purgeableBytes_ -= resource->memoryUsage();
        removeResource(resource);
      }
      continue;
    }
    if (resource->uniqueKey_.useCount() >= 2 && !resource->scratchKey_.empty()) {
      uniqueKeyMap_.erase(resource->uniqueKey_);
      resource->uniqueKey_ = UniqueKey();
      resource->lastUsedTime_ = currentTime_;
      unlink(resource);
      moveTo(resource, &purgeableResources_);
      continue;
    }
    unlink(resource);
    purgeableBytes_ -= resource->memoryUsage();
    removeResource(resource);
  }
}

void ResourceCache::purgeAsNeeded() {
  processUnreferencedResources();
  if (frameTimes_.size() > expirationFrames_) {
    const int64_t expiry = frameTimes_[frameTimes_.size() - 1 - expirationFrames_];
    purgeResourcesByLRU(false, [this, expiry](Resource* resource) {
      return resource->lastUsedTime_ > expiry && totalBytes_ <= maxBytes_;
    });
  } else {
    purgeResourcesByLRU(false, [this](Resource*) { return totalBytes_ <= maxBytes_; });
  }
  if (frameTimes_.size() >= 3) {
    const int64_t recent = frameTimes_[frameTimes_.size() - 3];
    purgeResourcesByLRU(true, [recent](Resource* resource) { return resource->lastUsedTime_ > recent; });
  }
}

void ResourceCache::purgeNotUsedSince(int64_t time) {
  processUnreferencedResources();
  purgeResourcesByLRU(false, [time](Resource* resource) { return resource->lastUsedTime_ > time; });
}

bool ResourceCache::purgeUntilMemoryTo(size_t bytes) {
  processUnreferencedResources();
  purgeResourcesByLRU(false, [this, bytes](Resource*) { return totalBytes_ <= bytes; });
  return totalBytes_ <= bytes;
}

void ResourceCache::setMaxBytes(size_t bytes) {
  if (bytes == maxBytes_) return;
  maxBytes_ = bytes;
  purgeAsNeeded();
}

void ResourceCache::setExpirationFrames(size_t frames) {
  frames = std::min(frames, kMaxExpirationFrames);
  if (frames == expirationFrames_) return;
  expirationFrames_ = frames;
  while (frameTimes_.size() > frames + 1) frameTimes_.pop_front();
  purgeAsNeeded();
}

void ResourceCache::releaseAll() {
  for (auto* resource : nonpurgeableResources_) {
    resource->context_ = nullptr;
    resource->cacheList_ = nullptr;
  }
  nonpurgeableResources_.clear();
  for (auto* resource : purgeableResources_) delete resource;
  purgeableResources_.clear();
  returnQueue_ = ReleasedResourceQueue::Make();
  scratchKeyMap_.clear();
  uniqueKeyMap_.clear();
  totalBytes_ = 0;
  purgeableBytes_ = 0;
}

}  // namespace vexa
