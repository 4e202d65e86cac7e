#pragma once

#include <GLES3/gl32.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/opengl/gl_resource.h"
#include "vexa/src/gpu/opengl/gl_state.h"
#include "vexa/src/gpu/opengl/gl_texture.h"
#include "vexa/src/gpu/render_pipeline_descriptor.h"

namespace vexa {

class GLBuffer;

class GLShaderModule final : public ShaderModule, public GLResource {
 public:
  explicit GLShaderModule(GLuint shader) : shader_(shader) {}
  GLuint shader() const { return shader_; }

 protected:
  void onReleaseGPU(GLGPU* gpu) override;

 private:
  GLuint shader_ = 0;
};

class GLSampler final : public Sampler {
 public:
  explicit GLSampler(const GLSamplerValues& values) : values_(values) {}
  const GLSamplerValues& values() const { return values_; }

 private:
  GLSamplerValues values_;
};

// One linked program, its vertex-array object and its fixed-function state in GL values.
class GLRenderPipeline final : public RenderPipeline, public GLResource {
 public:
  explicit GLRenderPipeline(GLuint programID);

  uint32_t uniqueID() const { return uniqueID_; }
  GLuint programID() const { return programID_; }
  GLuint vertexArrayID() const { return vertexArrayID_; }
  int sampleCount() const { return sampleCount_; }

  bool setPipelineDescriptor(GLGPU* gpu, const RenderPipelineDescriptor& descriptor);
  void activate(GLGPU* gpu, bool depthReadOnly, bool stencilReadOnly, uint32_t stencilReference);
  void setUniformBuffer(GLGPU* gpu, uint32_t binding, const GLBuffer* buffer, size_t offset, size_t size);
  void setTexture(GLGPU* gpu, uint32_t binding, const GLTexture* texture, const GLSampler* sampler);
  void setVertexBuffer(GLGPU* gpu, uint32_t slot, const GLBuffer* buffer, size_t offset);
  void setStencilReference(GLGPU* gpu, uint32_t reference);

 protected:
  void onReleaseGPU(GLGPU* gpu) override;

 private:
  struct AttributeRecord {
    GLuint location = 0;
    GLint components = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    size_t offset = 0;
  };
  struct BufferLayoutRecord {
    uint64_t stride = 0;
    VertexStepMode stepMode = VertexStepMode::Vertex;
    std::vector<AttributeRecord> attributes;
  };

  uint32_t uniqueID_ = 0;
  GLuint programID_ = 0;
  GLuint vertexArrayID_ = 0;
  std::vector<BufferLayoutRecord> bufferLayouts_;
  std::unordered_map<uint32_t, unsigned> textureUnits_;
  uint32_t colorWriteMask_ = 15;
  std::optional<GLStencilState> stencilState_;
  std::optional<GLDepthState> depthState_;
  std::optional<GLBlendState> blendState_;
  std::optional<GLCullFaceState> cullFaceState_;
  bool alphaToCoverageEnabled_ = false;
  uint32_t sampleMask_ = 0xFFFFFFFF;
  int sampleCount_ = 1;
};

}  // namespace vexa
