#include "vexa/src/gpu/resource_task.h"

#include <cstring>
#include <vector>

#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/core/premul_color.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {
namespace {

// A buffer of the usage holding the bytes; null when it cannot be made.
std::shared_ptr<BufferResource> UploadBytes(Context* context, const void* bytes, size_t size,
                                            uint32_t usage) {
  auto resource = BufferResource::Make(context, size, usage);
  if (resource == nullptr) return nullptr;
  context->gpu()->queue()->writeBuffer(resource->gpuBuffer(), 0, bytes, size);
  return resource;
}

// The vertex mesh of a mesh proxy; null for a missing mesh or one made from a shape.
const VertexMesh* VertexMeshOf(const std::shared_ptr<GPUMeshProxy>& meshProxy) {
  if (meshProxy == nullptr || meshProxy->mesh() == nullptr || meshProxy->mesh()->isFromShape())
    return nullptr;
  return static_cast<const VertexMesh*>(meshProxy->mesh().get());
}

}  // namespace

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
  auto resource = UploadBytes(context, data->data(), data->size(), usage);
  if (resource == nullptr) {
    PrintError("GPUBufferUploadTask::onMakeResource() Failed to create buffer!");
    return nullptr;
  }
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

std::shared_ptr<Resource> ShapeBufferUploadTask::onMakeResource(Context* context) {
  if (rasterizer_ == nullptr) return nullptr;
  auto shapeBuffer = rasterizer_->getData();
  if (shapeBuffer == nullptr) return nullptr;
  if (shapeBuffer->triangles != nullptr) {
    const auto& triangles = shapeBuffer->triangles;
    auto resource = UploadBytes(context, triangles->data(), triangles->size(), GPUBufferUsage::VERTEX);
    if (resource == nullptr) {
      PrintError("ShapeBufferUploadTask::onMakeResource() Failed to create buffer!");
      return nullptr;
    }
    rasterizer_ = nullptr;
    return resource;
  }
  auto view = TextureView::MakeFromImageBuffer(context, std::move(shapeBuffer->imageBuffer), false);
  if (view == nullptr) {
    PrintError("ShapeBufferUploadTask::execute() Failed to create the texture view!");
    return nullptr;
  }
  if (textureProxy_ != nullptr) {
    if (!textureProxy_->uniqueKey().empty()) view->assignUniqueKey(textureProxy_->uniqueKey());
    textureProxy_->setResource(std::move(view));
  }
  rasterizer_ = nullptr;
  return nullptr;
}

std::shared_ptr<Resource> StencilCoverPathUploadTask::onMakeResource(Context* context) {
  if (source_ == nullptr) return nullptr;
  auto buffer = source_->getData();
  source_ = nullptr;
  if (buffer == nullptr || buffer->vertices == nullptr || buffer->vertices->size() == 0) return nullptr;
  auto resource =
      UploadBytes(context, buffer->vertices->data(), buffer->vertices->size(), GPUBufferUsage::VERTEX);
  if (resource == nullptr) {
    PrintError("StencilCoverPathUploadTask::onMakeResource() Failed to create vertex buffer!");
  }
  return resource;
}

std::shared_ptr<Resource> MeshVertexBufferUploadTask::onMakeResource(Context* context) {
  const auto* mesh = VertexMeshOf(meshProxy_);
  if (mesh == nullptr) return nullptr;
  const size_t stride = mesh->vertexStride();
  const int count = mesh->vertexCount();
  std::vector<uint8_t> bytes(stride * static_cast<size_t>(count), 0);
  std::unique_ptr<ColorSpaceXformSteps> steps;
  if (mesh->hasColors() && colorSpace_ != nullptr &&
      NeedConvertColorSpace(ColorSpace::MakeSRGB(), colorSpace_)) {
    steps = std::make_unique<ColorSpaceXformSteps>(ColorSpace::MakeSRGB().get(), AlphaType::Premultiplied,
                                                   colorSpace_.get(), AlphaType::Premultiplied);
  }
  for (int i = 0; i < count; ++i) {
    uint8_t* vertex = bytes.data() + stride * static_cast<size_t>(i);
    std::memcpy(vertex, &mesh->positions()[i], 8);
    size_t offset = 8;
    if (mesh->hasTexCoords()) {
      std::memcpy(vertex + offset, &mesh->texCoords()[i], 8);
      offset += 8;
    }
    if (mesh->hasColors()) {
      const uint32_t packed = PackPremulColor(mesh->colors()[i], steps.get());
      std::memcpy(vertex + offset, &packed, 4);
    }
  }
  return UploadBytes(context, bytes.data(), bytes.size(), GPUBufferUsage::VERTEX);
}

std::shared_ptr<Resource> ShapeMeshBufferUploadTask::onMakeResource(Context* context) {
  if (source_ == nullptr) return nullptr;
  auto data = source_->getData();
  if (data == nullptr || data->size() == 0) return nullptr;
  auto resource = UploadBytes(context, data->data(), data->size(), GPUBufferUsage::VERTEX);
  if (resource != nullptr) source_ = nullptr;
  return resource;
}

std::shared_ptr<Resource> MeshIndexBufferUploadTask::onMakeResource(Context* context) {
  const auto* mesh = VertexMeshOf(meshProxy_);
  if (mesh == nullptr || mesh->indexCount() == 0) return nullptr;
  auto resource = UploadBytes(context, mesh->indices(), static_cast<size_t>(mesh->indexCount()) * 2,
                              GPUBufferUsage::INDEX);
  if (resource == nullptr) {
    PrintError("MeshIndexBufferUploadTask::onMakeResource() Failed to create index buffer!");
  }
  return resource;
}

std::shared_ptr<Resource> HairlineBufferUploadTask::onMakeResource(Context* context) {
  if (source_ == nullptr) return nullptr;
  auto buffer = source_->getData();
  if (buffer == nullptr) return nullptr;
  bool failed = false;
  auto upload = [&](const std::shared_ptr<Data>& data, const char* name) -> std::shared_ptr<BufferResource> {
    if (data == nullptr || data->size() == 0) return nullptr;
    auto resource = UploadBytes(context, data->data(), data->size(), GPUBufferUsage::VERTEX);
    if (resource == nullptr) {
      PrintError("HairlineBufferUploadTask: Failed to create %s!", name);
      failed = true;
    }
    return resource;
  };
  auto lineBuffer = upload(buffer->lineVertices, "line vertex buffer");
  auto quadBuffer = upload(buffer->quadVertices, "quad vertex buffer");
  if (failed) return nullptr;
  if (quadBuffer != nullptr && quadProxy_ != nullptr) {
    if (!quadProxy_->uniqueKey().empty()) quadBuffer->assignUniqueKey(quadProxy_->uniqueKey());
    quadProxy_->setResource(std::move(quadBuffer));
  }
  source_ = nullptr;
  return lineBuffer;
}

}  // namespace vexa
