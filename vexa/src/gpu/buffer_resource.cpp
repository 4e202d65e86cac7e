#include "vexa/src/gpu/buffer_resource.h"

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/resource_cache.h"

namespace vexa {

ScratchKey BufferResource::ComputeScratchKey(size_t size, uint32_t usage) {
  static const uint32_t kType = UniqueID::Next();
  BytesKey bytesKey(4);
  bytesKey.write(kType);
  bytesKey.write(static_cast<uint32_t>(static_cast<uint64_t>(size) & 0xFFFFFFFF));
  bytesKey.write(static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32));
  bytesKey.write(usage);
  return bytesKey;
}

std::shared_ptr<BufferResource> BufferResource::Make(Context* context, size_t size, uint32_t usage) {
  if (context == nullptr) return nullptr;
  auto scratchKey = ComputeScratchKey(size, usage);
  auto* cache = context->resourceCache();
  if (auto found = cache->findScratchResource(scratchKey))
    return std::static_pointer_cast<BufferResource>(found);
  auto buffer = context->gpu()->createBuffer(size, usage);
  if (buffer == nullptr) return nullptr;
  return cache->addToCache(new BufferResource(std::move(buffer)), scratchKey);
}

}  // namespace vexa
