#include "vexa/src/gpu/resource_task.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/buffer_resource.h"

namespace vexa {

bool ResourceTask::execute(Context* context) {
  if (proxy_.use_count() == 1) return false;
  auto resource = onMakeResource(context);
  if (resource == nullptr) return false;
  if (!proxy_->uniqueKey().empty()) resource->assignUniqueKey(proxy_->uniqueKey());
  proxy_->setResource(std::move(resource));
  return true;
}

std::shared_ptr<Resource> ReadbackBufferCreateTask::onMakeResource(Context* context) {
  auto resource = BufferResource::Make(context, size_, GPUBufferUsage::READBACK);
  if (resource == nullptr) {
    PrintError("ReadbackBufferCreateTask::onMakeResource() Failed to create buffer!");
    return nullptr;
  }
  // A buffer found again in the cache may still be mapped by its last reader.
  resource->gpuBuffer()->unmap();
  return resource;
}

}  // namespace vexa
