#include "vexa/src/gpu/opengl/gl_texture.h"

#include <cmath>

#include "vexa/src/core/print_error.h"
#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/opengl/gl_defines.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/opengl/gl_proc_getter.h"

namespace vexa {

TextureDescriptor::TextureDescriptor(int width, int height, PixelFormat format, bool mipmapped,
                                     int sampleCount, uint32_t usage)
    : width(width), height(height), format(format), sampleCount(sampleCount), usage(usage) {
  mipLevelCount = 1;
  if (mipmapped) {
    int larger = std::max(width, height);
    int levels = 0;
    while (larger > 1) {
      larger >>= 1;
      ++levels;
    }
    mipLevelCount = levels + 1;
  }
}

namespace {

// A renderbuffer-backed texture is only drawn into: one level, never sampled.
bool CheckRenderbufferDescriptor(const TextureDescriptor& descriptor, const char* className,
                                 const char* kind) {
  if (!(descriptor.usage & TextureUsage::RENDER_ATTACHMENT)) {
    PrintError("%s::MakeFrom() usage does not include RENDER_ATTACHMENT!", className);
    return false;
  }
  if (descriptor.usage & TextureUsage::TEXTURE_BINDING) {
    PrintError("%s::MakeFrom() usage includes TEXTURE_BINDING!", className);
    return false;
  }
  if (descriptor.mipLevelCount >= 2) {
    PrintError("%s::MakeFrom() mipLevelCount should be 1 for %s textures!", className, kind);
    return false;
  }
  return true;
}

}  // namespace

GLenum SizedGLFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::ALPHA_8:
      return 0x803C;  // GL_ALPHA8
    case PixelFormat::GRAY_8:
      return 0x8040;  // GL_LUMINANCE8
    case PixelFormat::RG_88:
      return GL_RG8;
    case PixelFormat::BGRA_8888:
      return 0x93A1;  // GL_BGRA8_EXT
    default:
      return GL_RGBA8;
  }
}

GLTexture::GLTexture(const TextureDescriptor& descriptor, GLenum target, GLuint textureID)
    : GPUTexture(descriptor), target_(target), textureID_(textureID), uniqueID_(UniqueID::Next()) {}

TextureType GLTexture::type() const {
  switch (target_) {
    case GL_TEXTURE_2D:
      return TextureType::TwoD;
    case GL_TEXTURE_RECTANGLE:
      return TextureType::Rectangle;
    case GL_TEXTURE_EXTERNAL_OES:
      return TextureType::External;
    default:
      return TextureType::None;
  }
}

BackendTexture GLTexture::getBackendTexture() const {
  if (textureID_ == 0 || !(descriptor().usage & TextureUsage::TEXTURE_BINDING)) return {};
  GLTextureInfo info;
  info.id = textureID_;
  info.target = target_;
  info.format = SizedGLFormat(format());
  return BackendTexture(info, width(), height());
}

BackendRenderTarget GLTexture::getBackendRenderTarget() const {
  if (!(descriptor().usage & TextureUsage::RENDER_ATTACHMENT)) return {};
  GLFrameBufferInfo info;
  info.id = getFrameBufferID();
  info.format = SizedGLFormat(format());
  return BackendRenderTarget(info, width(), height());
}

bool GLTexture::makeFrameBuffer(GLGPU* gpu) {
  if (frameBufferID_ != 0 || textureID_ == 0) return true;
  if (!gpu->caps()->isFormatRenderable(format())) {
    PrintError("GLTexture::makeFrameBuffer() format is not renderable!");
    return false;
  }
  const auto* gl = gpu->functions();
  gl->glGenFramebuffers(1, &frameBufferID_);
  if (frameBufferID_ == 0) {
    PrintError("GLTexture::makeFrameBuffer() failed to generate framebuffer!");
    return false;
  }
  gpu->state()->bindFramebuffer(this);
  gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target_, textureID_, 0);
  if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  gl->glDeleteFramebuffers(1, &frameBufferID_);
  frameBufferID_ = 0;
  PrintError("GLTexture::makeFrameBuffer() framebuffer is not complete!");
  return false;
}

void GLTexture::updateSampler(GLGPU* gpu, const GLSamplerValues& sampler) {
  const auto* gl = gpu->functions();
  const bool clampOnly = target_ == GL_TEXTURE_RECTANGLE || target_ == GL_TEXTURE_EXTERNAL_OES;
  auto wrap = [clampOnly](GLint value) {
    if (clampOnly && (value == GL_REPEAT || value == GL_MIRRORED_REPEAT))
      return static_cast<GLint>(GL_CLAMP_TO_EDGE);
    return value;
  };
  GLint wrapS = wrap(sampler.wrapS);
  if (wrapS != samplerCache_.wrapS) {
    gl->glTexParameteri(target_, GL_TEXTURE_WRAP_S, wrapS);
    samplerCache_.wrapS = wrapS;
  }
  GLint wrapT = wrap(sampler.wrapT);
  if (wrapT != samplerCache_.wrapT) {
    gl->glTexParameteri(target_, GL_TEXTURE_WRAP_T, wrapT);
    samplerCache_.wrapT = wrapT;
  }
  GLint minFilter = sampler.minFilter;
  if (descriptor().mipLevelCount <= 1) {
    if (minFilter == GL_NEAREST_MIPMAP_NEAREST || minFilter == GL_NEAREST_MIPMAP_LINEAR)
      minFilter = GL_NEAREST;
    if (minFilter == GL_LINEAR_MIPMAP_NEAREST || minFilter == GL_LINEAR_MIPMAP_LINEAR) minFilter = GL_LINEAR;
  }
  if (minFilter != samplerCache_.minFilter) {
    gl->glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, minFilter);
    samplerCache_.minFilter = minFilter;
  }
  if (sampler.magFilter != samplerCache_.magFilter) {
    gl->glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, sampler.magFilter);
    samplerCache_.magFilter = sampler.magFilter;
  }
}

void GLTexture::onReleaseGPU(GLGPU* gpu) {
  if (frameBufferID_ != 0) {
    const auto* gl = gpu->functions();
    gpu->state()->bindFramebuffer(this);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target_, 0, 0);
    gl->glDeleteFramebuffers(1, &frameBufferID_);
    frameBufferID_ = 0;
  }
  onReleaseTexture(gpu);
}

void GLTexture::onReleaseTexture(GLGPU* gpu) {
  if (textureID_ != 0) {
    gpu->functions()->glDeleteTextures(1, &textureID_);
    textureID_ = 0;
  }
}

std::shared_ptr<GPUTexture> GLDepthStencilTexture::MakeFrom(GLGPU* gpu, const TextureDescriptor& descriptor) {
  if (!CheckRenderbufferDescriptor(descriptor, "GLDepthStencilTexture", "depthStencil")) return nullptr;
  const auto* gl = gpu->functions();
  ClearGLError(*gl);
  GLuint renderBuffer = 0;
  gl->glGenRenderbuffers(1, &renderBuffer);
  if (renderBuffer == 0) {
    PrintError("GLDepthStencilTexture::MakeFrom() failed to generate renderbuffer!");
    return nullptr;
  }
  gl->glBindRenderbuffer(GL_RENDERBUFFER, renderBuffer);
  if (descriptor.sampleCount > 1) {
    gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, descriptor.sampleCount, GL_DEPTH24_STENCIL8,
                                         descriptor.width, descriptor.height);
  } else {
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, descriptor.width, descriptor.height);
  }
  if (!CheckGLError(*gl, "", 0)) {
    gl->glDeleteRenderbuffers(1, &renderBuffer);
    return nullptr;
  }
  return gpu->makeResource(new GLDepthStencilTexture(descriptor, renderBuffer));
}

void GLDepthStencilTexture::onReleaseTexture(GLGPU* gpu) {
  if (renderBufferID_ != 0) {
    gpu->functions()->glDeleteRenderbuffers(1, &renderBufferID_);
    renderBufferID_ = 0;
  }
}

std::shared_ptr<GPUTexture> GLMultisampleTexture::MakeFrom(GLGPU* gpu, const TextureDescriptor& descriptor) {
  if (!CheckRenderbufferDescriptor(descriptor, "GLMultisampleTexture", "multisample")) return nullptr;
  if (!gpu->caps()->isFormatRenderable(descriptor.format)) {
    PrintError("GLMultisampleTexture::MakeFrom() format is not renderable!");
    return nullptr;
  }
  const auto* gl = gpu->functions();
  GLuint frameBuffer = 0;
  gl->glGenFramebuffers(1, &frameBuffer);
  if (frameBuffer == 0) {
    PrintError("GLMultisampleTexture::MakeFrom() failed to generate framebuffer!");
    return nullptr;
  }
  auto texture = gpu->makeResource(new GLMultisampleTexture(descriptor, frameBuffer));
  gl->glGenRenderbuffers(1, &texture->renderBufferID_);
  if (texture->renderBufferID_ == 0) {
    PrintError("GLMultisampleTexture::MakeFrom() failed to generate renderbuffer!");
    return nullptr;
  }
  gl->glBindRenderbuffer(GL_RENDERBUFFER, texture->renderBufferID_);
  ClearGLError(*gl);
  const auto& format = gpu->caps()->getTextureFormat(descriptor.format);
  gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, descriptor.sampleCount,
                                       format.internalFormatRenderbuffer, descriptor.width,
                                       descriptor.height);
  if (!CheckGLError(*gl, "", 0)) return nullptr;
  gpu->state()->bindFramebuffer(texture.get());
  gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                texture->renderBufferID_);
  if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    PrintError("GLMultisampleTexture::MakeFrom() framebuffer is not complete!");
    return nullptr;
  }
  return texture;
}

void GLMultisampleTexture::onReleaseTexture(GLGPU* gpu) {
  const auto* gl = gpu->functions();
  if (msFrameBufferID_ != 0) {
    gpu->state()->bindFramebuffer(this);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    gl->glDeleteFramebuffers(1, &msFrameBufferID_);
    msFrameBufferID_ = 0;
  }
  if (renderBufferID_ != 0) {
    gl->glDeleteRenderbuffers(1, &renderBufferID_);
    renderBufferID_ = 0;
  }
}

}  // namespace vexa
