#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/released_resource_queue.h"

namespace vexa {

class Context;
class ResourceCache;

// A GPU object that outlives a single draw, owned by the context's resource cache. Users hold it
// by shared pointer; dropping the last one hands it back to the cache (on any thread).
class Resource : public ReturnableObject {
 public:
  ~Resource() override = default;

  // Bytes the resource occupies on the GPU.
  virtual size_t memoryUsage() const = 0;

  Context* getContext() const { return context_; }
  const ScratchKey& scratchKey() const { return scratchKey_; }
  const UniqueKey& uniqueKey() const { return uniqueKey_; }
  // Moves the resource to key; an empty key removes the one it has.
  void assignUniqueKey(const UniqueKey& key);
  void removeUniqueKey();

 protected:
  // The handle currently handed out; expired while nobody outside holds the resource.
  const std::weak_ptr<Resource>& weakSelf() const { return weakThis_; }

 private:
  friend class ResourceCache;

  Context* context_ = nullptr;
  std::weak_ptr<Resource> weakThis_;
  ScratchKey scratchKey_;
  UniqueKey uniqueKey_;
  std::list<Resource*>* cacheList_ = nullptr;
  std::list<Resource*>::iterator listPosition_;
  int64_t lastUsedTime_ = 0;
};

}  // namespace vexa
