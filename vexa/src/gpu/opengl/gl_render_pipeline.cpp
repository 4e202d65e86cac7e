#include "vexa/src/gpu/opengl/gl_render_pipeline.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/opengl/gl_buffer.h"
#include "vexa/src/gpu/opengl/gl_defines.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/opengl/gl_proc_getter.h"

namespace vexa {
namespace {

GLenum ToGLCompare(CompareFunction compare) {
  auto value = static_cast<uint32_t>(compare);
  return value >= 8 ? GL_ALWAYS : GL_NEVER + value;
}

GLenum ToGLStencilOp(StencilOperation op) {
  switch (op) {
    case StencilOperation::Zero:
      return GL_ZERO;
    case StencilOperation::Replace:
      return GL_REPLACE;
    case StencilOperation::Invert:
      return GL_INVERT;
    case StencilOperation::IncrementClamp:
      return GL_INCR;
    case StencilOperation::DecrementClamp:
      return GL_DECR;
    case StencilOperation::IncrementWrap:
      return GL_INCR_WRAP;
    case StencilOperation::DecrementWrap:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLenum ToGLBlendFactor(BlendFactor factor) {
  static const GLenum kFactors[] = {GL_ZERO,      GL_ONE,
                                    GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                    GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                    GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                    GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                    0x88F9,       0x88FA,
                                    0x8589,       0x88FB};
  auto index = static_cast<size_t>(factor);
  return index < sizeof(kFactors) / sizeof(kFactors[0]) ? kFactors[index] : GL_ZERO;
}

GLenum ToGLBlendOp(BlendOperation op) {
  switch (op) {
    case BlendOperation::Subtract:
      return GL_FUNC_SUBTRACT;
    case BlendOperation::ReverseSubtract:
      return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOperation::Min:
      return GL_MIN;
    case BlendOperation::Max:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

struct GLVertexFormat {
  GLint components = 0;
  GLenum type = 0;
  GLboolean normalized = GL_FALSE;
};

GLVertexFormat ToGLVertexFormat(VertexFormat format) {
  auto value = static_cast<uint32_t>(format);
  if (value >= 16) return {};
  static const GLenum kTypes[] = {GL_FLOAT, GL_HALF_FLOAT, GL_INT, GL_UNSIGNED_BYTE};
  GLVertexFormat result;
  result.components = static_cast<GLint>(value % 4) + 1;
  result.type = kTypes[value / 4];
  result.normalized = value >= 12 ? GL_TRUE : GL_FALSE;
  return result;
}

}  // namespace

size_t VertexFormatSize(VertexFormat format) {
  auto value = static_cast<uint32_t>(format);
  if (value >= 16) return 0;
  static const size_t kComponentBytes[] = {4, 2, 4, 1};
  return kComponentBytes[value / 4] * (value % 4 + 1);
}

VertexBufferLayout::VertexBufferLayout(std::vector<Attribute> attributes, VertexStepMode stepMode,
                                       uint64_t stride)
    : stride(stride), stepMode(stepMode), attributes(std::move(attributes)) {
  if (this->stride != 0) return;
  for (const auto& attribute : this->attributes) this->stride += VertexFormatSize(attribute.format);
}

void GLShaderModule::onReleaseGPU(GLGPU* gpu) {
  if (shader_ != 0) {
    gpu->functions()->glDeleteShader(shader_);
    shader_ = 0;
  }
}

GLRenderPipeline::GLRenderPipeline(GLuint programID) : uniqueID_(UniqueID::Next()), programID_(programID) {}

bool GLRenderPipeline::setPipelineDescriptor(GLGPU* gpu, const RenderPipelineDescriptor& descriptor) {
  const auto* gl = gpu->functions();
  ClearGLError(*gl);
  gl->glGenVertexArrays(1, &vertexArrayID_);
  if (vertexArrayID_ == 0) {
    PrintError("GLRenderPipeline::createVertexArrays: failed to create VAO!");
    return false;
  }
  gpu->state()->bindPipeline(this);
  for (const auto& layout : descriptor.vertex.bufferLayouts) {
    BufferLayoutRecord record;
    record.stride = layout.stride;
    record.stepMode = layout.stepMode;
    size_t offset = 0;
    for (const auto& attribute : layout.attributes) {
      GLint location = gl->glGetAttribLocation(programID_, attribute.name.c_str());
      if (location != -1) {
        auto format = ToGLVertexFormat(attribute.format);
        record.attributes.push_back(
            {static_cast<GLuint>(location), format.components, format.type, format.normalized, offset});
        gl->glEnableVertexAttribArray(static_cast<GLuint>(location));
        gl->glVertexAttribDivisor(static_cast<GLuint>(location),
                                  layout.stepMode == VertexStepMode::Instance ? 1 : 0);
      }
      offset += VertexFormatSize(attribute.format);
    }
    bufferLayouts_.push_back(std::move(record));
  }
  const auto& attachment = descriptor.fragment.colorAttachments.front();
  colorWriteMask_ = attachment.colorWriteMask;
  const auto& depthStencil = descriptor.depthStencil;
  if (!depthStencil.stencilFront.isDefault() || !depthStencil.stencilBack.isDefault()) {
    GLStencilState stencil;
    stencil.frontCompare = ToGLCompare(depthStencil.stencilFront.compare);
    stencil.frontFailOp = ToGLStencilOp(depthStencil.stencilFront.failOp);
    stencil.frontDepthFailOp = ToGLStencilOp(depthStencil.stencilFront.depthFailOp);
    stencil.frontPassOp = ToGLStencilOp(depthStencil.stencilFront.passOp);
    stencil.backCompare = ToGLCompare(depthStencil.stencilBack.compare);
    stencil.backFailOp = ToGLStencilOp(depthStencil.stencilBack.failOp);
    stencil.backDepthFailOp = ToGLStencilOp(depthStencil.stencilBack.depthFailOp);
    stencil.backPassOp = ToGLStencilOp(depthStencil.stencilBack.passOp);
    stencil.readMask = depthStencil.stencilReadMask;
    stencil.writeMask = depthStencil.stencilWriteMask;
    stencil.reference = 0xFFFFFFFF;
    stencilState_ = stencil;
  }
  if (depthStencil.depthCompare != CompareFunction::Always) {
    depthState_ =
        GLDepthState{ToGLCompare(depthStencil.depthCompare), depthStencil.depthWriteEnabled ? 1u : 0u};
  }
  if (attachment.blendEnable) {
    blendState_ = GLBlendState{ToGLBlendFactor(attachment.srcColorFactor),
                               ToGLBlendFactor(attachment.dstColorFactor),
                               ToGLBlendFactor(attachment.srcAlphaFactor),
                               ToGLBlendFactor(attachment.dstAlphaFactor),
                               ToGLBlendOp(attachment.colorOp),
                               ToGLBlendOp(attachment.alphaOp)};
  }
  if (descriptor.primitive.cullMode != CullMode::None) {
    cullFaceState_ = GLCullFaceState{
        static_cast<uint32_t>(descriptor.primitive.frontFace == FrontFace::CW ? GL_CW : GL_CCW),
        static_cast<uint32_t>(descriptor.primitive.cullMode == CullMode::Front ? GL_FRONT : GL_BACK)};
  }
  alphaToCoverageEnabled_ = descriptor.multisample.alphaToCoverageEnabled;
  sampleMask_ = descriptor.multisample.mask;
  sampleCount_ = descriptor.multisample.count;
  for (const auto& block : descriptor.uniformBlocks) {
    GLuint index = gl->glGetUniformBlockIndex(programID_, block.name.c_str());
    if (index != GL_INVALID_INDEX) gl->glUniformBlockBinding(programID_, index, block.binding);
  }
  unsigned unit = 0;
  for (const auto& sampler : descriptor.textureSamplers) {
    GLint location = gl->glGetUniformLocation(programID_, sampler.name.c_str());
    if (location == -1) continue;
    textureUnits_[sampler.binding] = unit;
    gl->glUniform1i(location, static_cast<GLint>(unit));
    ++unit;
  }
  return CheckGLError(*gl, "", 0);
}

void GLRenderPipeline::activate(GLGPU* gpu, bool depthReadOnly, bool stencilReadOnly,
                                uint32_t stencilReference) {
  auto* state = gpu->state();
  const auto* caps = gpu->caps();
  state->bindPipeline(this);
  if (caps->frameBufferFetchRequiresEnablePerSample) {
    state->setEnabled(GL_FETCH_PER_SAMPLE_ARM, !blendState_.has_value());
  }
  state->setColorMask(colorWriteMask_);
  state->setEnabled(GL_STENCIL_TEST, stencilState_.has_value());
  if (stencilState_) {
    GLStencilState stencil = *stencilState_;
    stencil.reference = stencilReference;
    if (stencilReadOnly) stencil.writeMask = 0;
    state->setStencilState(stencil);
  }
  state->setEnabled(GL_DEPTH_TEST, depthState_.has_value());
  if (depthState_) {
    GLDepthState depth = *depthState_;
    if (depthReadOnly) depth.writeEnabled = 0;
    state->setDepthState(depth);
  }
  state->setEnabled(GL_BLEND, blendState_.has_value());
  if (blendState_) state->setBlendState(*blendState_);
  state->setEnabled(GL_CULL_FACE, cullFaceState_.has_value());
  if (cullFaceState_) state->setCullFaceState(*cullFaceState_);
  state->setEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, alphaToCoverageEnabled_);
  if (caps->sampleMaskSupport) {
    state->setEnabled(GL_SAMPLE_MASK, sampleMask_ != 0xFFFFFFFF);
    state->setSampleMask(sampleMask_);
  }
}

void GLRenderPipeline::setUniformBuffer(GLGPU* gpu, uint32_t binding, const GLBuffer* buffer, size_t offset,
                                        size_t size) {
  const auto* gl = gpu->functions();
  if (buffer != nullptr && size != 0) {
    if (buffer->bufferID() == 0) {
      PrintError("GLRenderPipeline::setUniformBuffer error, uniform buffer id is 0");
      return;
    }
    gl->glBindBufferRange(GL_UNIFORM_BUFFER, binding, buffer->bufferID(), static_cast<GLintptr>(offset),
                          static_cast<GLsizeiptr>(static_cast<int32_t>(size)));
  } else {
    gl->glBindBufferRange(GL_UNIFORM_BUFFER, binding, 0, 0, 0);
  }
}

void GLRenderPipeline::setTexture(GLGPU* gpu, uint32_t binding, const GLTexture* texture,
                                  const GLSampler* sampler) {
  auto found = textureUnits_.find(binding);
  if (found == textureUnits_.end()) {
    PrintError("GLRenderPipeline::setTexture: binding %d not found", static_cast<int>(binding));
    return;
  }
  gpu->state()->bindTexture(texture, found->second);
  if (sampler != nullptr) const_cast<GLTexture*>(texture)->updateSampler(gpu, sampler->values());
}

void GLRenderPipeline::setVertexBuffer(GLGPU* gpu, uint32_t slot, const GLBuffer* buffer, size_t offset) {
  if (slot >= bufferLayouts_.size()) {
    PrintError("GLRenderPipeline::setVertexBuffer: slot %u out of range (max %zu)", slot,
               bufferLayouts_.size());
    return;
  }
  const auto* gl = gpu->functions();
  gl->glBindBuffer(GL_ARRAY_BUFFER, buffer->bufferID());
  const auto& layout = bufferLayouts_[slot];
  const auto stride = static_cast<GLsizei>(static_cast<int32_t>(layout.stride));
  for (const auto& attribute : layout.attributes) {
    const auto* pointer = reinterpret_cast<const void*>(attribute.offset + offset);
    if (attribute.type >= GL_BYTE && attribute.type <= GL_UNSIGNED_INT && !attribute.normalized) {
      gl->glVertexAttribIPointer(attribute.location, attribute.components, attribute.type, stride, pointer);
    } else {
      gl->glVertexAttribPointer(attribute.location, attribute.components, attribute.type,
                                attribute.normalized, stride, pointer);
    }
  }
}

void GLRenderPipeline::setStencilReference(GLGPU* gpu, uint32_t reference) {
  if (!stencilState_) return;
  stencilState_->reference = reference;
  gpu->state()->setStencilState(*stencilState_);
}

void GLRenderPipeline::onReleaseGPU(GLGPU* gpu) {
  const auto* gl = gpu->functions();
  if (programID_ != 0) {
    gl->glDeleteProgram(programID_);
    programID_ = 0;
  }
  if (vertexArrayID_ != 0) {
    gl->glDeleteVertexArrays(1, &vertexArrayID_);
    vertexArrayID_ = 0;
  }
}

}  // namespace vexa
