#include "vexa/src/gpu/context.h"

#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/resource_cache.h"

namespace vexa {

Context::Context(Device* device, GPU* gpu)
    : device_(device),
      gpu_(gpu),
      uniqueID_(UniqueID::Next()),
      resourceCache_(std::make_unique<ResourceCache>(this)) {}

Context::~Context() {
  resourceCache_ = nullptr;
}

}  // namespace vexa
