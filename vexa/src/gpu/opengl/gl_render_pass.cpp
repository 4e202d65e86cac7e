#include "vexa/src/gpu/opengl/gl_render_pass.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/opengl/gl_buffer.h"
#include "vexa/src/gpu/opengl/gl_defines.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/opengl/gl_render_pipeline.h"
#include "vexa/src/gpu/opengl/gl_texture.h"

namespace vexa {
namespace {

GLenum ToGLPrimitive(PrimitiveType type) {
  return type == PrimitiveType::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
}

}  // namespace

GPU* GLRenderPass::gpu() const {
  return gpu_;
}

bool GLRenderPass::begin() {
  auto* state = gpu_->state();
  const auto* gl = gpu_->functions();
  const auto& color = descriptor_.colorAttachments.front();
  auto* colorTexture = static_cast<GLTexture*>(color.texture.get());
  state->bindFramebuffer(colorTexture);
  state->setEnabled(GL_SCISSOR_TEST, false);
  const auto& depthStencil = descriptor_.depthStencilAttachment;
  if (depthStencil.texture != nullptr) {
    auto* depthTexture = static_cast<GLDepthStencilTexture*>(depthStencil.texture.get());
    gl->glBindRenderbuffer(GL_RENDERBUFFER, depthTexture->renderBufferID());
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthTexture->renderBufferID());
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      PrintError("GLCommandEncoder::beginRenderPass() depthStencil attachment can not be attached!");
      return false;
    }
    if (depthStencil.loadAction == LoadAction::Clear) {
      bool scissored = false;
      // The area is limited to the attachment: bounds of far-off geometry do not fit in ints.
      Rect r = depthStencil.clearRect.value_or(Rect::MakeEmpty());
      if (!r.intersect(0, 0, static_cast<float>(colorTexture->width()),
                       static_cast<float>(colorTexture->height()))) {
        r.setEmpty();
      }
      if (!r.isEmpty()) {
        state->setScissor(static_cast<int>(r.left), static_cast<int>(r.top),
                          static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
        state->setEnabled(GL_SCISSOR_TEST, true);
        scissored = true;
      }
      // A clear writes only where the write masks allow: open them fully first.
      GLDepthState depth = state->depthState();
      depth.writeEnabled = 1;
      state->setDepthState(depth);
      GLStencilState stencil = state->stencilState();
      stencil.writeMask = 0xFF;
      state->setStencilState(stencil);
      gl->glClearDepthf(depthStencil.depthClearValue);
      gl->glClearStencil(static_cast<GLint>(depthStencil.stencilClearValue));
      gl->glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      if (scissored) state->setEnabled(GL_SCISSOR_TEST, false);
    }
  }
  state->setViewport(0, 0, colorTexture->width(), colorTexture->height());
  if (color.resolveTexture != nullptr && gpu_->caps()->multisampleDisableSupport) {
    state->setEnabled(GL_MULTISAMPLE_EXT, true);
  }
  if (color.loadAction == LoadAction::Clear) {
    state->setColorMask(ColorWriteMask::All);
    state->setClearColor(
        {color.clearValue.red, color.clearValue.green, color.clearValue.blue, color.clearValue.alpha});
    gl->glClear(GL_COLOR_BUFFER_BIT);
  }
  return true;
}

void GLRenderPass::setViewport(int x, int y, int width, int height) {
  gpu_->state()->setViewport(x, y, width, height);
}

void GLRenderPass::setScissorRect(int x, int y, int width, int height) {
  auto* state = gpu_->state();
  const auto& texture = descriptor_.colorAttachments.front().texture;
  if (x == 0 && y == 0 && width == texture->width() && height == texture->height()) {
    state->setEnabled(GL_SCISSOR_TEST, false);
    return;
  }
  state->setEnabled(GL_SCISSOR_TEST, true);
  state->setScissor(x, y, width, height);
}

void GLRenderPass::setPipeline(std::shared_ptr<RenderPipeline> pipeline) {
  if (pipeline == renderPipeline_) return;
  renderPipeline_ = std::static_pointer_cast<GLRenderPipeline>(pipeline);
  if (renderPipeline_ == nullptr) return;
  const int targetSamples = descriptor_.colorAttachments.front().texture->descriptor().sampleCount;
  if (renderPipeline_->sampleCount() != targetSamples) {
    PrintError(
        "GLRenderPass::setPipeline() The pipeline's multisample count (%d) does not match the render "
        "target's "
        "sample count (%d). Please ensure the RenderPipelineDescriptor's multisample.count is set to match "
        "the "
        "target texture's sample count.",
        renderPipeline_->sampleCount(), targetSamples);
  }
  const auto& depthStencil = descriptor_.depthStencilAttachment;
  renderPipeline_->activate(gpu_, depthStencil.depthReadOnly, depthStencil.stencilReadOnly,
                            stencilReference_);
}

void GLRenderPass::setUniformBuffer(uint32_t binding, std::shared_ptr<GPUBuffer> buffer, size_t offset,
                                    size_t size) {
  if (buffer != nullptr && !(buffer->usage() & GPUBufferUsage::UNIFORM)) {
    PrintError("GLRenderPass::setUniformBuffer(), buffer usage is not UNIFORM!");
    return;
  }
  pendingUniforms_.push_back({binding, std::move(buffer), offset, size});
}

void GLRenderPass::setTexture(uint32_t binding, std::shared_ptr<GPUTexture> texture,
                              std::shared_ptr<Sampler> sampler) {
  if (texture == nullptr) {
    PrintError("GLRenderPass::setTexture() texture is null!");
    return;
  }
  pendingTextures_.push_back({binding, std::move(texture), std::move(sampler)});
}

void GLRenderPass::setVertexBuffer(uint32_t slot, std::shared_ptr<GPUBuffer> buffer, size_t offset) {
  if (buffer == nullptr) return;
  if (!(buffer->usage() & GPUBufferUsage::VERTEX)) {
    PrintError("GLRenderPass::setVertexBuffer(), buffer usage is not VERTEX!");
    return;
  }
  pendingVertexBuffers_.push_back({slot, std::move(buffer), offset});
}

void GLRenderPass::setIndexBuffer(std::shared_ptr<GPUBuffer> buffer, IndexFormat format) {
  if (buffer == nullptr) {
    gpu_->functions()->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return;
  }
  if (!(buffer->usage() & GPUBufferUsage::INDEX)) {
    PrintError("GLRenderPass::setIndexBuffer(), buffer usage is not INDEX!");
    return;
  }
  pendingIndexBuffer_ = std::move(buffer);
  indexFormat_ = format;
}

void GLRenderPass::setStencilReference(uint32_t reference) {
  if (reference == stencilReference_) return;
  if (renderPipeline_ != nullptr) renderPipeline_->setStencilReference(gpu_, reference);
  stencilReference_ = reference;
}

bool GLRenderPass::flushPendingBindings() {
  if (renderPipeline_ == nullptr) {
    PrintError("GLRenderPass::flushPendingBindings: renderPipeline is null!");
    return false;
  }
  const auto& colorTexture = descriptor_.colorAttachments.front().texture;
  gpu_->state()->bindFramebuffer(static_cast<GLTexture*>(colorTexture.get()));
  for (const auto& uniform : pendingUniforms_) {
    renderPipeline_->setUniformBuffer(gpu_, uniform.binding,
                                      static_cast<const GLBuffer*>(uniform.buffer.get()), uniform.offset,
                                      uniform.size);
  }
  pendingUniforms_.clear();
  bool needsBarrier = false;
  for (const auto& texture : pendingTextures_) {
    renderPipeline_->setTexture(gpu_, texture.binding, static_cast<const GLTexture*>(texture.texture.get()),
                                static_cast<const GLSampler*>(texture.sampler.get()));
    needsBarrier = needsBarrier || texture.texture == colorTexture;
  }
  if (needsBarrier && gpu_->caps()->features.textureBarrier &&
      gpu_->functions()->glTextureBarrier != nullptr) {
    gpu_->functions()->glTextureBarrier();
  }
  pendingTextures_.clear();
  for (const auto& vertex : pendingVertexBuffers_) {
    renderPipeline_->setVertexBuffer(gpu_, vertex.slot, static_cast<const GLBuffer*>(vertex.buffer.get()),
                                     vertex.offset);
  }
  pendingVertexBuffers_.clear();
  if (pendingIndexBuffer_ != nullptr) {
    gpu_->functions()->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                                    static_cast<const GLBuffer*>(pendingIndexBuffer_.get())->bufferID());
    pendingIndexBuffer_ = nullptr;
  }
  return true;
}

void GLRenderPass::draw(PrimitiveType primitiveType, uint32_t vertexCount, uint32_t instanceCount,
                        uint32_t firstVertex) {
  if (!flushPendingBindings()) return;
  const auto* gl = gpu_->functions();
  const GLenum mode = ToGLPrimitive(primitiveType);
  if (instanceCount <= 1) {
    gl->glDrawArrays(mode, static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertexCount));
  } else {
    gl->glDrawArraysInstanced(mode, static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertexCount),
                              static_cast<GLsizei>(instanceCount));
  }
}

void GLRenderPass::drawIndexed(PrimitiveType primitiveType, uint32_t indexCount, uint32_t instanceCount,
                               uint32_t firstIndex) {
  if (!flushPendingBindings()) return;
  const auto* gl = gpu_->functions();
  const GLenum mode = ToGLPrimitive(primitiveType);
  const bool shortIndices = indexFormat_ == IndexFormat::UInt16;
  const GLenum type = shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  const auto* offset =
      reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex) * (shortIndices ? 2 : 4));
  if (instanceCount <= 1) {
    gl->glDrawElements(mode, static_cast<GLsizei>(indexCount), type, offset);
  } else {
    gl->glDrawElementsInstanced(mode, static_cast<GLsizei>(indexCount), type, offset,
                                static_cast<GLsizei>(instanceCount));
  }
}

void GLRenderPass::onEnd() {
  auto* state = gpu_->state();
  const auto* gl = gpu_->functions();
  const auto& color = descriptor_.colorAttachments.front();
  auto* colorTexture = static_cast<GLTexture*>(color.texture.get());
  if (color.resolveTexture != nullptr) {
    auto* resolveTexture = static_cast<GLTexture*>(color.resolveTexture.get());
    state->bindFramebuffer(colorTexture, FrameBufferTarget::Read);
    state->bindFramebuffer(resolveTexture, FrameBufferTarget::Draw);
    state->setEnabled(GL_SCISSOR_TEST, false);
    gl->glBlitFramebuffer(0, 0, colorTexture->width(), colorTexture->height(), 0, 0, resolveTexture->width(),
                          resolveTexture->height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  if (descriptor_.depthStencilAttachment.texture != nullptr) {
    state->bindFramebuffer(colorTexture);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  }
}

}  // namespace vexa
