#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/released_resource_queue.h"
#include "vexa/src/gpu/resource.h"

namespace vexa {

class Context;

// Keeps GPU resources alive after their last user lets go so that a later request with the same
// key reuses them; frees them by a byte budget and by age in submitted frames. Used on the
// context's thread; handles may be dropped anywhere.
class ResourceCache {
 public:
  static constexpr size_t kDefaultMaxBytes = 512 * 1024 * 1024;
  static constexpr size_t kDefaultExpirationFrames = 120;
  static constexpr size_t kMaxExpirationFrames = 1000000;

  explicit ResourceCache(Context* context);
  ~ResourceCache();
  ResourceCache(const ResourceCache&) = delete;
  ResourceCache& operator=(const ResourceCache&) = delete;

  // Takes ownership of a new resource.
  std::shared_ptr<Resource> addResource(Resource* resource, const ScratchKey& scratchKey);
  template <typename T>
  std::shared_ptr<T> addToCache(T* resource, const ScratchKey& scratchKey = {}) {
    return std::static_pointer_cast<T>(addResource(resource, scratchKey));
  }
  // An idle resource of the key whose last use the GPU has completed, or null.
  std::shared_ptr<Resource> findScratchResource(const ScratchKey& key);
  // The resource of the key while a copy of the key is held outside the cache, or null.
  std::shared_ptr<Resource> findUniqueResource(const UniqueKey& key);
  bool hasUniqueResource(const UniqueKey& key);
  void changeUniqueKey(Resource* resource, const UniqueKey& key);
  void removeUniqueKey(Resource* resource);

  void updateCurrentTime();
  void advanceFrameAndPurge();
  void processUnreferencedResources();
  void purgeNotUsedSince(int64_t time);
  bool purgeUntilMemoryTo(size_t bytes);
  void setMaxBytes(size_t bytes);
  void setExpirationFrames(size_t frames);
  void releaseAll();

  size_t maxBytes() const { return maxBytes_; }
  size_t totalBytes() const { return totalBytes_; }
  size_t purgeableBytes() const { return purgeableBytes_; }
  size_t expirationFrames() const { return expirationFrames_; }
  size_t frameCount() const { return frameTimes_.size(); }

 private:
  using StopPredicate = std::function<bool(Resource*)>;

  std::shared_ptr<Resource> refResource(Resource* resource);
  std::shared_ptr<Resource> wrap(Resource* resource);
  void removeResource(Resource* resource);
  void moveTo(Resource* resource, std::list<Resource*>* list);
  void unlink(Resource* resource);
  void purgeResourcesByLRU(bool keepHeld, const StopPredicate& stop);
  void purgeAsNeeded();

  Context* context_ = nullptr;
  size_t maxBytes_ = kDefaultMaxBytes;
  size_t totalBytes_ = 0;
  size_t purgeableBytes_ = 0;
  size_t expirationFrames_ = kDefaultExpirationFrames;
  int64_t currentTime_ = 0;
  std::deque<int64_t> frameTimes_;
  std::shared_ptr<ReleasedResourceQueue> returnQueue_;
  std::list<Resource*> nonpurgeableResources_;
  std::list<Resource*> purgeableResources_;
  std::unordered_map<ResourceKey, std::vector<Resource*>, ResourceKeyHasher> scratchKeyMap_;
  std::unordered_map<ResourceKey, Resource*, ResourceKeyHasher> uniqueKeyMap_;
};

}  // namespace vexa
