#include "vexa/src/gpu/resource_task.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/texture_view.h"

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

std::shared_ptr<Resource> GPUBufferUploadTask::onMakeResource(Context* context) {
  if (source_ == nullptr) return nullptr;
  auto data = source_->getData();
  if (data == nullptr || data->size() == 0) {
    PrintError("GPUBufferUploadTask::onMakeResource() Failed to get data!");
    return nullptr;
  }
  const uint32_t usage = bufferType_ != 0 ? GPUBufferUsage::VERTEX : GPUBufferUsage::INDEX;
  auto resource = BufferResource::Make(context, data->size(), usage);
  if (resource == nullptr) {
    PrintError("GPUBufferUploadTask::onMakeResource() Failed to create buffer!");
    return nullptr;
  }
  context->gpu()->queue()->writeBuffer(resource->gpuBuffer(), 0, data->data(), data->size());
  source_ = nullptr;
  return resource;
}

std::shared_ptr<Resource> TextureUploadTask::onMakeResource(Context* context) {
  if (source_ == nullptr) return nullptr;
  auto imageBuffer = source_->getData();
  if (imageBuffer == nullptr) {
    PrintError("TextureUploadTask::onMakeResource() Failed to decode the image!");
    return nullptr;
  }
  auto view = TextureView::MakeFromImageBuffer(context, std::move(imageBuffer), mipmapped_);
  if (view == nullptr) {
    PrintError("TextureUploadTask::onMakeResource() Failed to upload the texture view!");
    return nullptr;
  }
  source_ = nullptr;
  return view;
}

}  // namespace vexa
