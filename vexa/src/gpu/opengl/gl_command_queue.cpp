#include "vexa/src/gpu/opengl/gl_command_queue.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/opengl/gl_buffer.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/opengl/gl_texture.h"

namespace vexa {

BackendSemaphore GLSemaphore::getBackendSemaphore() const {
  GLSyncInfo info;
  info.sync = sync_;
  return BackendSemaphore(info);
}

void GLSemaphore::onReleaseGPU(GLGPU* gpu) {
  if (sync_ != nullptr) {
    gpu->functions()->glDeleteSync(sync_);
    sync_ = nullptr;
  }
}

void GLCommandQueue::writeBuffer(std::shared_ptr<GPUBuffer> buffer, size_t offset, const void* data,
                                 size_t size) {
  if (data == nullptr || size == 0) {
    PrintError("GLCommandQueue::writeBuffer() data is null or size is zero!");
    return;
  }
  if (offset > buffer->size() || size > buffer->size() - offset) {
    PrintError("GLCommandQueue::writeBuffer() size exceeds buffer size!");
    return;
  }
  auto* glBuffer = static_cast<GLBuffer*>(buffer.get());
  const auto* gl = gpu_->functions();
  const GLenum target = GLBufferTarget(buffer->usage());
  gl->glBindBuffer(target, glBuffer->bufferID());
  gl->glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

void GLCommandQueue::writeTexture(std::shared_ptr<GPUTexture> texture, const Rect& rect, const void* pixels,
                                  size_t rowBytes) {
  if (texture == nullptr || !(rect.right > rect.left && rect.bottom > rect.top) ||
      !(texture->descriptor().usage & TextureUsage::TEXTURE_BINDING)) {
    return;
  }
  const auto* gl = gpu_->functions();
  if (gpu_->caps()->flushBeforeTextureUpload) gl->glFlush();
  auto* glTexture = static_cast<GLTexture*>(texture.get());
  gpu_->state()->bindTexture(glTexture, 0);
  const auto bytesPerPixel = static_cast<GLint>(PixelFormatBytesPerPixel(texture->format()));
  const auto& format = gpu_->caps()->getTextureFormat(texture->format());
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, bytesPerPixel);
  gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowBytes / static_cast<size_t>(bytesPerPixel)));
  gl->glTexSubImage2D(glTexture->target(), 0, static_cast<GLint>(rect.left), static_cast<GLint>(rect.top),
                      static_cast<GLsizei>(rect.right - rect.left),
                      static_cast<GLsizei>(rect.bottom - rect.top), format.externalFormat,
                      format.externalType, pixels);
  gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GLCommandQueue::submit(std::shared_ptr<CommandBuffer>) {
  gpu_->processUnreferencedResources();
  gpu_->functions()->glFlush();
  completedTime_ = submittedTime_;
  submittedTime_ = currentTime;
  gpu_->state()->reset();
}

std::shared_ptr<Semaphore> GLCommandQueue::insertSemaphore() {
  GLsync sync = gpu_->functions()->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (sync == nullptr) return nullptr;
  return gpu_->makeResource(new GLSemaphore(sync));
}

void GLCommandQueue::waitSemaphore(std::shared_ptr<Semaphore> semaphore) {
  if (semaphore == nullptr) return;
  auto* glSemaphore = static_cast<GLSemaphore*>(semaphore.get());
  gpu_->functions()->glWaitSync(glSemaphore->sync(), 0, GL_TIMEOUT_IGNORED);
}

void GLCommandQueue::waitUntilCompleted() {
  gpu_->functions()->glFinish();
}

}  // namespace vexa
