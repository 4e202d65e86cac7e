#pragma once

#include <GLES3/gl32.h>

#include <memory>

#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/opengl/gl_resource.h"

namespace vexa {

class GLGPU;

// The GL sampler values a texture is sampled with.
struct GLSamplerValues {
  GLint wrapS = 0;
  GLint wrapT = 0;
  GLint minFilter = 0;
  GLint magFilter = 0;
};

// The sized GL format a backend description reports for a pixel format.
GLenum SizedGLFormat(PixelFormat format);

// A GL texture object (2D, rectangle or external) with a framebuffer made on demand.
class GLTexture : public GPUTexture, public GLResource {
 public:
  GLTexture(const TextureDescriptor& descriptor, GLenum target, GLuint textureID);

  GLenum target() const { return target_; }
  GLuint textureID() const { return textureID_; }
  uint32_t uniqueID() const { return uniqueID_; }

  TextureType type() const override;
  BackendTexture getBackendTexture() const override;
  BackendRenderTarget getBackendRenderTarget() const override;
  virtual GLuint getFrameBufferID() const { return frameBufferID_; }

  // Makes (and binds) the framebuffer over level 0; true when it exists.
  bool makeFrameBuffer(GLGPU* gpu);
  // Sends the sampler values that differ from the cached ones. The texture must be bound.
  void updateSampler(GLGPU* gpu, const GLSamplerValues& sampler);

 protected:
  void onReleaseGPU(GLGPU* gpu) override;
  virtual void onReleaseTexture(GLGPU* gpu);

  GLenum target_ = GL_TEXTURE_2D;
  GLuint textureID_ = 0;
  uint32_t uniqueID_ = 0;
  GLuint frameBufferID_ = 0;
  GLSamplerValues samplerCache_;
};

// A texture the application owns: its name is never deleted. With texture name 0 it stands for
// the application's framebuffer.
class GLExternalTexture final : public GLTexture {
 public:
  GLExternalTexture(const TextureDescriptor& descriptor, GLenum target, GLuint textureID,
                    GLuint externalFrameBufferID = 0)
      : GLTexture(descriptor, target, textureID), externalFrameBufferID_(externalFrameBufferID) {}

  GLuint getFrameBufferID() const override {
    return textureID_ != 0 ? frameBufferID_ : externalFrameBufferID_;
  }

 protected:
  void onReleaseTexture(GLGPU*) override {}

 private:
  GLuint externalFrameBufferID_ = 0;
};

// A depth-stencil renderbuffer that render passes attach.
class GLDepthStencilTexture final : public GLTexture {
 public:
  static std::shared_ptr<GPUTexture> MakeFrom(GLGPU* gpu, const TextureDescriptor& descriptor);

  GLuint renderBufferID() const { return renderBufferID_; }

 protected:
  void onReleaseTexture(GLGPU* gpu) override;

 private:
  GLDepthStencilTexture(const TextureDescriptor& descriptor, GLuint renderBufferID)
      : GLTexture(descriptor, GL_TEXTURE_2D, 0), renderBufferID_(renderBufferID) {}

  GLuint renderBufferID_ = 0;
};

// A multisampled colour renderbuffer with its own framebuffer, resolved at the end of a pass.
class GLMultisampleTexture final : public GLTexture {
 public:
  static std::shared_ptr<GPUTexture> MakeFrom(GLGPU* gpu, const TextureDescriptor& descriptor);

  GLuint getFrameBufferID() const override { return msFrameBufferID_; }

 protected:
  void onReleaseTexture(GLGPU* gpu) override;

 private:
  GLMultisampleTexture(const TextureDescriptor& descriptor, GLuint msFrameBufferID)
      : GLTexture(descriptor, GL_TEXTURE_2D, 0), msFrameBufferID_(msFrameBufferID) {}

  GLuint msFrameBufferID_ = 0;
  GLuint renderBufferID_ = 0;
};

}  // namespace vexa
