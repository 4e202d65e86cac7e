#include "vexa/src/gpu/opengl/gl_command_encoder.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/opengl/gl_buffer.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/opengl/gl_render_pass.h"
#include "vexa/src/gpu/opengl/gl_texture.h"

namespace vexa {
namespace {

// Binds the framebuffer to read the source from, making it when the texture has none yet.
bool BindSourceFrameBuffer(GLGPU* gpu, GLTexture* source) {
  if (source->descriptor().usage & TextureUsage::RENDER_ATTACHMENT) {
    gpu->state()->bindFramebuffer(source);
    return true;
  }
  return source->makeFrameBuffer(gpu);
}

}  // namespace

GPU* GLCommandEncoder::gpu() const {
  return gpu_;
}

void GLCommandEncoder::copyTextureToTexture(std::shared_ptr<GPUTexture> source, const Rect& rect,
                                            std::shared_ptr<GPUTexture> destination, const Point& offset) {
  if (source == nullptr || destination == nullptr || rect.isEmpty()) {
    PrintError("GLCommandEncoder::copyTextureToTexture() invalid arguments!");
    return;
  }
  auto* glSource = static_cast<GLTexture*>(source.get());
  if (!BindSourceFrameBuffer(gpu_, glSource)) {
    PrintError("GLCommandEncoder::copyTextureToTexture() failed to create framebuffer for source texture!");
    return;
  }
  auto* glDestination = static_cast<GLTexture*>(destination.get());
  gpu_->state()->bindTexture(glDestination, 0);
  gpu_->functions()->glCopyTexSubImage2D(
      glDestination->target(), 0, static_cast<GLint>(offset.x), static_cast<GLint>(offset.y),
      static_cast<GLint>(rect.left), static_cast<GLint>(rect.top),
      static_cast<GLsizei>(rect.right - rect.left), static_cast<GLsizei>(rect.bottom - rect.top));
}

void GLCommandEncoder::copyTextureToBuffer(std::shared_ptr<GPUTexture> source, const Rect& rect,
                                           std::shared_ptr<GPUBuffer> buffer, size_t bufferOffset,
                                           size_t dstRowBytes) {
  if (source == nullptr || rect.isEmpty()) {
    PrintError("GLCommandEncoder::copyTextureToBuffer() source texture or rectangle is invalid!");
    return;
  }
  if (buffer == nullptr || !(buffer->usage() & GPUBufferUsage::READBACK)) {
    PrintError("GLCommandEncoder::copyTextureToBuffer() destination buffer is invalid!");
    return;
  }
  if (!gpu_->caps()->isFormatRenderable(source->format())) {
    PrintError("GLCommandEncoder::copyTextureToBuffer() source texture format is not copyable!");
    return;
  }
  const size_t bytesPerPixel = PixelFormatBytesPerPixel(source->format());
  const auto width = static_cast<size_t>(rect.right - rect.left);
  const auto height = static_cast<size_t>(rect.bottom - rect.top);
  const size_t tight = bytesPerPixel * width;
  const size_t rowBytes = dstRowBytes != 0 ? dstRowBytes : tight;
  if (dstRowBytes != 0 && dstRowBytes < tight) {
    PrintError("GLCommandEncoder::copyTextureToBuffer() dstRowBytes is too small!");
    return;
  }
  if (buffer->size() < bufferOffset || (buffer->size() - bufferOffset) / rowBytes < height) {
    PrintError("GLCommandEncoder::copyTextureToBuffer() destination buffer is too small!");
    return;
  }
  auto* glSource = static_cast<GLTexture*>(source.get());
  if (!BindSourceFrameBuffer(gpu_, glSource)) {
    PrintError("GLCommandEncoder::copyTextureToBuffer() failed to create framebuffer for source texture!");
    return;
  }
  const auto* gl = gpu_->functions();
  if (rowBytes != tight) gl->glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(rowBytes / bytesPerPixel));
  gl->glPixelStorei(GL_PACK_ALIGNMENT, static_cast<GLint>(bytesPerPixel));
  auto* glBuffer = static_cast<GLBuffer*>(buffer.get());
  gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, glBuffer->bufferID());
  const auto& format = gpu_->caps()->getTextureFormat(source->format());
  gl->glReadPixels(static_cast<GLint>(rect.left), static_cast<GLint>(rect.top), static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), format.externalFormat, format.externalType,
                   reinterpret_cast<void*>(bufferOffset));
  if (rowBytes != tight) gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  buffer->insertReadbackFence();
}

void GLCommandEncoder::generateMipmapsForTexture(std::shared_ptr<GPUTexture> texture) {
  auto* glTexture = static_cast<GLTexture*>(texture.get());
  if (glTexture == nullptr || texture->descriptor().mipLevelCount < 2 || glTexture->target() != GL_TEXTURE_2D)
    return;
  gpu_->state()->bindTexture(glTexture, 0);
  gpu_->functions()->glGenerateMipmap(glTexture->target());
}

std::shared_ptr<RenderPass> GLCommandEncoder::onBeginRenderPass(const RenderPassDescriptor& descriptor) {
  if (descriptor.colorAttachments.empty()) {
    PrintError("GLCommandEncoder::beginRenderPass() Invalid render pass descriptor, no color attachments!");
    return nullptr;
  }
  if (descriptor.colorAttachments.size() > 1) {
    PrintError(
        "GLCommandEncoder::onBeginRenderPass() Multiple color attachments are not yet supported in OpenGL!");
    return nullptr;
  }
  const auto& color = descriptor.colorAttachments.front();
  if (color.texture == nullptr) {
    PrintError(
        "GLCommandEncoder::beginRenderPass() Invalid render pass descriptor, color attachment texture is "
        "null!");
    return nullptr;
  }
  if (color.texture == color.resolveTexture) {
    PrintError(
        "GLCommandEncoder::beginRenderPass() Invalid render pass descriptor, color attachment texture and "
        "resolve "
        "texture cannot be the same!");
    return nullptr;
  }
  const auto& depthStencil = descriptor.depthStencilAttachment.texture;
  if (depthStencil != nullptr && depthStencil->format() != PixelFormat::DEPTH24_STENCIL8) {
    PrintError(
        "GLCommandEncoder::beginRenderPass() Invalid render pass descriptor, depthStencil attachment texture "
        "format "
        "must be DEPTH24_STENCIL8!");
    return nullptr;
  }
  auto pass = std::make_shared<GLRenderPass>(gpu_, descriptor);
  if (!pass->begin()) return nullptr;
  return pass;
}

std::shared_ptr<CommandBuffer> GLCommandEncoder::onFinish() {
  return std::make_shared<CommandBuffer>();
}

}  // namespace vexa
