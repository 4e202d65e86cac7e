#include "vexa/src/gpu/opengl/gl_buffer.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/opengl/gl_interface.h"

namespace vexa {

GLenum GLBufferTarget(uint32_t usage) {
  if (usage & GPUBufferUsage::READBACK) return GL_PIXEL_PACK_BUFFER;
  if (usage & GPUBufferUsage::VERTEX) return GL_ARRAY_BUFFER;
  if (usage & GPUBufferUsage::INDEX) return GL_ELEMENT_ARRAY_BUFFER;
  if (usage & GPUBufferUsage::UNIFORM) return GL_UNIFORM_BUFFER;
  return 0;
}

GLBuffer::GLBuffer(std::shared_ptr<GLInterface> interface, GLuint bufferID, size_t size, uint32_t usage)
    : GPUBuffer(size, usage), interface_(std::move(interface)), bufferID_(bufferID) {}

bool GLBuffer::isReady() const {
  if (readbackFence_ == nullptr) return true;
  GLenum result = interface_->functions()->glClientWaitSync(readbackFence_, 0, 0);
  return result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
}

void* GLBuffer::map(size_t offset, size_t size) {
  if (size == 0) {
    PrintError("GLBuffer::map() size cannot be 0!");
    return nullptr;
  }
  if (size == SIZE_MAX) size = offset <= this->size() ? this->size() - offset : 0;
  if (offset > this->size() || size > this->size() - offset) {
    PrintError("GLBuffer::map() range out of bounds!");
    return nullptr;
  }
  const auto* gl = interface_->functions();
  if (gl->glMapBufferRange == nullptr) return nullptr;
  const GLenum target = GLBufferTarget(usage());
  gl->glBindBuffer(target, bufferID_);
  const GLbitfield access =
      (usage() & GPUBufferUsage::READBACK) ? GL_MAP_READ_BIT : GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
  void* result =
      gl->glMapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), access);
  mapped_ = result != nullptr;
  return result;
}

void GLBuffer::unmap() {
  if (!mapped_) return;
  mapped_ = false;
  const auto* gl = interface_->functions();
  if (gl->glMapBufferRange == nullptr) return;
  const GLenum target = GLBufferTarget(usage());
  gl->glBindBuffer(target, bufferID_);
  gl->glUnmapBuffer(target);
}

void GLBuffer::insertReadbackFence() {
  const auto* gl = interface_->functions();
  if (readbackFence_ != nullptr) gl->glDeleteSync(readbackFence_);
  readbackFence_ = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void GLBuffer::onReleaseGPU(GLGPU*) {
  const auto* gl = interface_->functions();
  if (bufferID_ != 0) {
    gl->glDeleteBuffers(1, &bufferID_);
    bufferID_ = 0;
  }
  if (readbackFence_ != nullptr) {
    gl->glDeleteSync(readbackFence_);
    readbackFence_ = nullptr;
  }
}

}  // namespace vexa
