#include "vexa/src/gpu/opengl/gl_state.h"

#include <cmath>

#include "vexa/src/gpu/opengl/gl_interface.h"
#include "vexa/src/gpu/opengl/gl_render_pipeline.h"
#include "vexa/src/gpu/opengl/gl_texture.h"

namespace vexa {

GLState::GLState(std::shared_ptr<GLInterface> interface) : interface_(std::move(interface)) {
  textureUnits_.assign(static_cast<size_t>(std::max(interface_->caps()->limits.maxSamplersPerShaderStage, 0)),
                       0xFFFFFFFF);
}

void GLState::setEnabled(GLenum capability, bool enabled) {
  auto found = enabledCapabilities_.find(capability);
  if (found != enabledCapabilities_.end() && found->second == enabled) return;
  const auto* gl = interface_->functions();
  if (enabled) {
    gl->glEnable(capability);
  } else {
    gl->glDisable(capability);
  }
  enabledCapabilities_[capability] = enabled;
}

void GLState::setScissor(int x, int y, int width, int height) {
  std::array<int, 4> value = {x, y, width, height};
  if (value == scissor_) return;
  interface_->functions()->glScissor(x, y, width, height);
  scissor_ = value;
}

void GLState::setViewport(int x, int y, int width, int height) {
  std::array<int, 4> value = {x, y, width, height};
  if (value == viewport_) return;
  interface_->functions()->glViewport(x, y, width, height);
  viewport_ = value;
}

void GLState::setClearColor(const std::array<float, 4>& color) {
  // Comparison with a NaN component is false, so such a colour is always sent.
  if (clearColorKnown_ && color[0] == clearColor_[0] && color[1] == clearColor_[1] &&
      color[2] == clearColor_[2] && color[3] == clearColor_[3]) {
    return;
  }
  interface_->functions()->glClearColor(color[0], color[1], color[2], color[3]);
  clearColor_ = color;
  clearColorKnown_ = true;
}

void GLState::setColorMask(uint32_t mask) {
  if (mask == colorWriteMask_) return;
  interface_->functions()->glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  colorWriteMask_ = mask;
}

void GLState::setStencilState(const GLStencilState& s) {
  const auto& c = stencil_;
  const bool funcDiffers = s.frontCompare != c.frontCompare || s.backCompare != c.backCompare ||
                           s.readMask != c.readMask || s.reference != c.reference;
  const bool maskDiffers = s.writeMask != c.writeMask;
  const bool opsDiffer = s.frontCompare != c.frontCompare || s.frontFailOp != c.frontFailOp ||
                         s.frontDepthFailOp != c.frontDepthFailOp || s.frontPassOp != c.frontPassOp ||
                         s.backCompare != c.backCompare || s.backFailOp != c.backFailOp ||
                         s.backDepthFailOp != c.backDepthFailOp || s.backPassOp != c.backPassOp;
  if (!funcDiffers && !maskDiffers && !opsDiffer) return;
  const auto* gl = interface_->functions();
  if (funcDiffers) {
    gl->glStencilFuncSeparate(GL_FRONT, s.frontCompare, static_cast<GLint>(s.reference), s.readMask);
    gl->glStencilFuncSeparate(GL_BACK, s.backCompare, static_cast<GLint>(s.reference), s.readMask);
  }
  if (maskDiffers) gl->glStencilMask(s.writeMask);
  if (opsDiffer) {
    gl->glStencilOpSeparate(GL_FRONT, s.frontFailOp, s.frontDepthFailOp, s.frontPassOp);
    gl->glStencilOpSeparate(GL_BACK, s.backFailOp, s.backDepthFailOp, s.backPassOp);
  }
  stencil_ = s;
}

void GLState::setDepthState(const GLDepthState& state) {
  const auto* gl = interface_->functions();
  if (state.compare != depth_.compare) {
    gl->glDepthFunc(state.compare);
    depth_.compare = state.compare;
  }
  if (state.writeEnabled != depth_.writeEnabled) {
    gl->glDepthMask(state.writeEnabled != 0);
    depth_.writeEnabled = state.writeEnabled;
  }
}

void GLState::setBlendState(const GLBlendState& s) {
  const auto* gl = interface_->functions();
  if (s.srcColorFactor != blend_.srcColorFactor || s.dstColorFactor != blend_.dstColorFactor ||
      s.srcAlphaFactor != blend_.srcAlphaFactor || s.dstAlphaFactor != blend_.dstAlphaFactor) {
    gl->glBlendFuncSeparate(s.srcColorFactor, s.dstColorFactor, s.srcAlphaFactor, s.dstAlphaFactor);
  }
  if (s.colorOp != blend_.colorOp || s.alphaOp != blend_.alphaOp) {
    gl->glBlendEquationSeparate(s.colorOp, s.alphaOp);
  }
  blend_ = s;
}

void GLState::setCullFaceState(const GLCullFaceState& s) {
  const auto* gl = interface_->functions();
  if (s.frontFace != cull_.frontFace) {
    gl->glFrontFace(s.frontFace);
    cull_.frontFace = s.frontFace;
  }
  if (s.cullFace != cull_.cullFace) {
    gl->glCullFace(s.cullFace);
    cull_.cullFace = s.cullFace;
  }
}

void GLState::setSampleMask(uint32_t mask) {
  if (mask == sampleMask_) return;
  const auto* gl = interface_->functions();
  if (gl->glSampleMaski != nullptr) gl->glSampleMaski(0, mask);
  sampleMask_ = mask;
}

void GLState::bindTexture(const GLTexture* texture, unsigned unit) {
  if (unit >= textureUnits_.size() || textureUnits_[unit] == texture->uniqueID()) return;
  const auto* gl = interface_->functions();
  if (activeTextureUnit_ != unit) {
    gl->glActiveTexture(GL_TEXTURE0 + unit);
    activeTextureUnit_ = unit;
  }
  gl->glBindTexture(texture->target(), texture->textureID());
  textureUnits_[unit] = texture->uniqueID();
}

void GLState::bindFramebuffer(const GLTexture* texture, FrameBufferTarget target) {
  const uint32_t id = texture->uniqueID();
  GLenum glTarget = GL_FRAMEBUFFER;
  switch (target) {
    case FrameBufferTarget::Draw:
      if (drawFramebufferID_ == id) return;
      glTarget = GL_DRAW_FRAMEBUFFER;
      drawFramebufferID_ = id;
      break;
    case FrameBufferTarget::Read:
      if (readFramebufferID_ == id) return;
      glTarget = GL_READ_FRAMEBUFFER;
      readFramebufferID_ = id;
      break;
    case FrameBufferTarget::Both:
      if (drawFramebufferID_ == id && readFramebufferID_ == id) return;
      drawFramebufferID_ = id;
      readFramebufferID_ = id;
      break;
  }
  interface_->functions()->glBindFramebuffer(glTarget, texture->getFrameBufferID());
}

void GLState::bindPipeline(const GLRenderPipeline* pipeline) {
  if (pipeline->uniqueID() == currentPipelineID_) return;
  const auto* gl = interface_->functions();
  gl->glBindVertexArray(pipeline->vertexArrayID());
  gl->glUseProgram(pipeline->programID());
  currentPipelineID_ = pipeline->uniqueID();
}

void GLState::reset() {
  enabledCapabilities_.clear();
  scissor_ = {0, 0, 0, 0};
  viewport_ = {0, 0, 0, 0};
  std::fill(textureUnits_.begin(), textureUnits_.end(), 0xFFFFFFFF);
  clearColorKnown_ = false;
  currentPipelineID_ = 0;
  activeTextureUnit_ = 0xFFFFFFFF;
  readFramebufferID_ = 0xFFFFFFFF;
  drawFramebufferID_ = 0xFFFFFFFF;
  colorWriteMask_ = 0xFFFFFFFF;
  stencil_ = {};
  depth_ = {};
  blend_ = {};
  cull_ = {};
  sampleMask_ = 0xFFFFFFFF;
}

}  // namespace vexa
