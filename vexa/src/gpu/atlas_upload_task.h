#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/image_info.h"
#include "vexa/src/core/point.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/task.h"

namespace vexa {

class BlockAllocator;
class CommandQueue;
class Context;
class ImageCodec;

// One image decoded, with a one-pixel transparent border, into its cell of an atlas: into the
// atlas's locked hardware buffer, or into flush memory that is written to the texture later.
class AtlasCell final : public Task {
 public:
  AtlasCell(std::shared_ptr<ImageCodec> codec, void* pixels, const ImageInfo& info, int x, int y,
            bool needsUpload)
      : codec_(std::move(codec)), pixels_(pixels), info_(info), x_(x), y_(y), needsUpload_(needsUpload) {}

  // Waits for the decode, then writes the cell into the texture when it has memory of its own.
  void upload(const std::shared_ptr<GPUTexture>& texture, CommandQueue* queue);

 protected:
  void onExecute() override;
  void onCancel() override { codec_ = nullptr; }

 private:
  std::shared_ptr<ImageCodec> codec_;
  void* pixels_ = nullptr;
  ImageInfo info_;
  int x_ = 0;
  int y_ = 0;
  bool needsUpload_ = true;
};

// Every cell of one atlas texture in one flush, decoded on the task pool as they are added and
// written before any render task runs.
class AtlasUploadTask {
 public:
  explicit AtlasUploadTask(std::shared_ptr<TextureProxy> textureProxy);
  virtual ~AtlasUploadTask();

  virtual void addCell(BlockAllocator* allocator, std::shared_ptr<ImageCodec> codec,
                       const Point& atlasOffset);
  void upload(Context* context);

 private:
  std::shared_ptr<TextureProxy> textureProxy_;
  ImageInfo hardwareInfo_;
  void* hardwarePixels_ = nullptr;
  std::vector<std::shared_ptr<AtlasCell>> cells_;
};

}  // namespace vexa
