#pragma once

#include <GLES3/gl32.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vexa {

class GLInterface;
class GLTexture;
class GLRenderPipeline;

enum class FrameBufferTarget : uint32_t { Draw = 0, Read = 1, Both = 2 };

struct GLStencilState {
  uint32_t frontCompare = 0xFFFFFFFF;
  uint32_t frontFailOp = 0xFFFFFFFF;
  uint32_t frontDepthFailOp = 0xFFFFFFFF;
  uint32_t frontPassOp = 0xFFFFFFFF;
  uint32_t backCompare = 0xFFFFFFFF;
  uint32_t backFailOp = 0xFFFFFFFF;
  uint32_t backDepthFailOp = 0xFFFFFFFF;
  uint32_t backPassOp = 0xFFFFFFFF;
  uint32_t readMask = 0xFFFFFFFF;
  uint32_t writeMask = 0xFFFFFFFF;
  uint32_t reference = 0xFFFFFFFF;
};

struct GLDepthState {
  uint32_t compare = 0xFFFFFFFF;
  uint32_t writeEnabled = 0xFFFFFFFF;
};

struct GLBlendState {
  uint32_t srcColorFactor = 0xFFFFFFFF;
  uint32_t dstColorFactor = 0xFFFFFFFF;
  uint32_t srcAlphaFactor = 0xFFFFFFFF;
  uint32_t dstAlphaFactor = 0xFFFFFFFF;
  uint32_t colorOp = 0xFFFFFFFF;
  uint32_t alphaOp = 0xFFFFFFFF;
};

struct GLCullFaceState {
  uint32_t frontFace = 0xFFFFFFFF;
  uint32_t cullFace = 0xFFFFFFFF;
};

// The shadow of the context's GL state: a call reaches GL only when the value differs from what
// was last sent. Reset after each submission so that changes made behind its back are sent again.
class GLState {
 public:
  explicit GLState(std::shared_ptr<GLInterface> interface);

  void setEnabled(GLenum capability, bool enabled);
  void setScissor(int x, int y, int width, int height);
  void setViewport(int x, int y, int width, int height);
  void setClearColor(const std::array<float, 4>& color);
  void setColorMask(uint32_t mask);
  void setStencilState(const GLStencilState& state);
  void setDepthState(const GLDepthState& state);
  void setBlendState(const GLBlendState& state);
  void setCullFaceState(const GLCullFaceState& state);
  void setSampleMask(uint32_t mask);
  void bindTexture(const GLTexture* texture, unsigned unit = 0);
  void bindFramebuffer(const GLTexture* texture, FrameBufferTarget target = FrameBufferTarget::Both);
  void bindPipeline(const GLRenderPipeline* pipeline);
  void reset();

  const GLStencilState& stencilState() const { return stencil_; }
  const GLDepthState& depthState() const { return depth_; }

 private:
  std::shared_ptr<GLInterface> interface_;
  std::unordered_map<GLenum, bool> enabledCapabilities_;
  std::vector<uint32_t> textureUnits_;
  std::array<int, 4> scissor_ = {0, 0, 0, 0};
  std::array<int, 4> viewport_ = {0, 0, 0, 0};
  std::array<float, 4> clearColor_ = {0, 0, 0, 0};
  bool clearColorKnown_ = false;
  uint32_t currentPipelineID_ = 0;
  uint32_t activeTextureUnit_ = 0xFFFFFFFF;
  uint32_t readFramebufferID_ = 0xFFFFFFFF;
  uint32_t drawFramebufferID_ = 0xFFFFFFFF;
  uint32_t colorWriteMask_ = 0xFFFFFFFF;
  GLStencilState stencil_;
  GLDepthState depth_;
  GLBlendState blend_;
  GLCullFaceState cull_;
  uint32_t sampleMask_ = 0xFFFFFFFF;
};

}  // namespace vexa
