#pragma once

#include <memory>

#include "vexa/src/core/data.h"
#include "vexa/src/core/image_buffer.h"
#include "vexa/src/gpu/data_source.h"
#include "vexa/src/gpu/resource.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

class Context;

// Makes the resource behind a proxy when its drawing buffer is submitted.
class ResourceTask {
 public:
  explicit ResourceTask(std::shared_ptr<ResourceProxy> proxy) : proxy_(std::move(proxy)) {}
  virtual ~ResourceTask() = default;

  // False without making anything when nobody else holds the proxy any more.
  bool execute(Context* context);

 protected:
  virtual std::shared_ptr<Resource> onMakeResource(Context* context) = 0;

  std::shared_ptr<ResourceProxy> proxy_;
};

// Makes a read-back buffer of a given size.
class ReadbackBufferCreateTask final : public ResourceTask {
 public:
  ReadbackBufferCreateTask(std::shared_ptr<ResourceProxy> proxy, size_t size)
      : ResourceTask(std::move(proxy)), size_(size) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  size_t size_ = 0;
};

// Uploads index (bufferType 0) or vertex data into a new buffer.
class GPUBufferUploadTask final : public ResourceTask {
 public:
  GPUBufferUploadTask(std::shared_ptr<ResourceProxy> proxy, int bufferType,
                      std::unique_ptr<DataSource<Data>> source)
      : ResourceTask(std::move(proxy)), bufferType_(bufferType), source_(std::move(source)) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  int bufferType_ = 0;
  std::unique_ptr<DataSource<Data>> source_;
};

// Uploads decoded or generated pixels into a new texture.
class TextureUploadTask final : public ResourceTask {
 public:
  TextureUploadTask(std::shared_ptr<ResourceProxy> proxy, std::shared_ptr<DataSource<ImageBuffer>> source,
                    bool mipmapped)
      : ResourceTask(std::move(proxy)), source_(std::move(source)), mipmapped_(mipmapped) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  std::shared_ptr<DataSource<ImageBuffer>> source_;
  bool mipmapped_ = false;
};

}  // namespace vexa
