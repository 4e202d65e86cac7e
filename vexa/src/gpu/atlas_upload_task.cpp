#include "vexa/src/gpu/atlas_upload_task.h"

#include <cstring>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/hardware_buffer.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {

void AtlasCell::onExecute() {
  auto* bytes = static_cast<uint8_t*>(pixels_);
  const size_t rowBytes = info_.rowBytes();
  const size_t usedBytes = static_cast<size_t>(info_.width()) * static_cast<size_t>(info_.bytesPerPixel());
  if (rowBytes == usedBytes) {
    std::memset(bytes, 0, rowBytes * static_cast<size_t>(info_.height()));
  } else {
    for (int row = 0; row < info_.height(); ++row) std::memset(bytes + row * rowBytes, 0, usedBytes);
  }
  const auto imageInfo = info_.makeIntersect(0, 0, info_.width() - 2, info_.height() - 2);
  codec_->readPixels(imageInfo, info_.computeOffset(pixels_, 1, 1));
  codec_ = nullptr;
}

void AtlasCell::upload(const std::shared_ptr<GPUTexture>& texture, CommandQueue* queue) {
  wait(0);
  if (!needsUpload_) return;
  const Rect rect = Rect::MakeXYWH(static_cast<float>(x_), static_cast<float>(y_),
                                   static_cast<float>(info_.width()), static_cast<float>(info_.height()));
  queue->writeTexture(texture, rect, pixels_, info_.rowBytes());
}

AtlasUploadTask::AtlasUploadTask(std::shared_ptr<TextureProxy> textureProxy)
    : textureProxy_(std::move(textureProxy)) {
  if (auto hardwareBuffer = textureProxy_->getHardwareBuffer()) {
    hardwarePixels_ = HardwareBufferLock(hardwareBuffer);
    hardwareInfo_ = HardwareBufferGetImageInfo(hardwareBuffer, ColorSpace::MakeSRGB());
  }
}

AtlasUploadTask::~AtlasUploadTask() {
  // A buffer reset before submission still has cells: those not started are cancelled, and the
  // others finish before their memory (flush memory or the locked buffer) is given up.
  for (auto& cell : cells_) {
    cell->cancel();
    cell->wait(0);
  }
  cells_.clear();
  if (hardwarePixels_ != nullptr) HardwareBufferUnlock(textureProxy_->getHardwareBuffer());
}

void AtlasUploadTask::addCell(BlockAllocator* allocator, std::shared_ptr<ImageCodec> codec,
                              const Point& atlasOffset) {
  const int x = static_cast<int>(atlasOffset.x) - 1;
  const int y = static_cast<int>(atlasOffset.y) - 1;
  const int width = codec->width() + 2;
  const int height = codec->height() + 2;
  ImageInfo info;
  void* pixels = nullptr;
  if (hardwarePixels_ != nullptr) {
    info = hardwareInfo_.makeIntersect(x, y, width, height);
    pixels = hardwareInfo_.computeOffset(hardwarePixels_, x, y);
  } else {
    const bool alphaOnly = codec->isAlphaOnly();
    const size_t rowBytes = (static_cast<size_t>(width) * (alphaOnly ? 1 : 4) + 3) / 4 * 4;
    info = ImageInfo::Make(width, height, alphaOnly ? ColorType::Alpha8 : ColorType::RGBA8888,
                           AlphaType::Premultiplied, rowBytes, ColorSpace::MakeSRGB());
    const size_t bytes = rowBytes * static_cast<size_t>(height);
    pixels = allocator->allocate(bytes);
    if (pixels == nullptr) {
      PrintError("AtlasUploadTask::addCell failed to allocate %zu bytes for atlas cell", bytes);
      return;
    }
  }
  auto cell = std::make_shared<AtlasCell>(std::move(codec), pixels, info, x, y, hardwarePixels_ == nullptr);
  Task::run(cell, TaskPriority::Normal);
  cells_.push_back(std::move(cell));
}

void AtlasUploadTask::upload(Context* context) {
  auto view = textureProxy_->getTextureView();
  if (view == nullptr) return;
  auto texture = view->getTexture();
  auto* queue = context->gpu()->queue();
  for (auto& cell : cells_) cell->upload(texture, queue);
  cells_.clear();
}

}  // namespace vexa
