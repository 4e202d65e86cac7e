#include "vexa/tests/gpu_test_device.h"

#include "vexa/src/gpu/opengl/gl_texture.h"

namespace vexa {

std::shared_ptr<GLDevice> TestDevice() {
  static std::shared_ptr<GLDevice> device = GLDevice::Make();
  return device;
}

std::vector<uint8_t> ReadPixelsDirect(ScopedTestContext& scope, GPUTexture* texture) {
  auto* glTexture = static_cast<GLTexture*>(texture);
  const auto* gl = scope.gl();
  if (!glTexture->makeFrameBuffer(scope.gpu())) return {};
  GLint previous = 0;
  gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, glTexture->getFrameBufferID());
  const auto& format = scope.gpu()->caps()->getTextureFormat(texture->format());
  const size_t bytesPerPixel = PixelFormatBytesPerPixel(texture->format());
  std::vector<uint8_t> pixels(static_cast<size_t>(texture->width()) * texture->height() * bytesPerPixel);
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl->glReadPixels(0, 0, texture->width(), texture->height(), format.externalFormat, format.externalType,
                   pixels.data());
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  // The state cache no longer knows what is bound.
  scope.gpu()->state()->reset();
  return pixels;
}

std::array<uint8_t, 4> ReadLevelPixel(ScopedTestContext& scope, GPUTexture* texture, int level) {
  const auto* gl = scope.gl();
  GLuint framebuffer = 0;
  gl->glGenFramebuffers(1, &framebuffer);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             static_cast<GLTexture*>(texture)->textureID(), level);
  std::array<uint8_t, 4> pixel = {};
  gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl->glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl->glDeleteFramebuffers(1, &framebuffer);
  scope.gpu()->state()->reset();
  return pixel;
}

GLuint MakeRawGLTexture(ScopedTestContext& scope, int width, int height) {
  const auto* gl = scope.gl();
  GLuint name = 0;
  gl->glGenTextures(1, &name);
  gl->glBindTexture(GL_TEXTURE_2D, name);
  gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  scope.gpu()->state()->reset();
  return name;
}

}  // namespace vexa
