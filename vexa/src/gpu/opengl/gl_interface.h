#pragma once

#include <GLES3/gl32.h>

// Entries some drivers have that the ES headers do not declare; only their types are used.
extern "C" {
void glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data);
void glTextureBarrier();
}

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/gpu/gpu_caps.h"
#include "vexa/src/gpu/pixel_format.h"

namespace vexa {

class GLProcGetter;

// Entry points the table loads by name, in table order.
#define VEXA_GL_FUNCTIONS(X)          \
  X(glActiveTexture)                  \
  X(glAttachShader)                   \
  X(glBindBuffer)                     \
  X(glBindFramebuffer)                \
  X(glBindRenderbuffer)               \
  X(glBindTexture)                    \
  X(glBindVertexArray)                \
  X(glBlendEquation)                  \
  X(glBlendEquationSeparate)          \
  X(glBlendFunc)                      \
  X(glBlendFuncSeparate)              \
  X(glBufferData)                     \
  X(glBufferSubData)                  \
  X(glGetBufferSubData)               \
  X(glCheckFramebufferStatus)         \
  X(glClear)                          \
  X(glClearColor)                     \
  X(glClearDepthf)                    \
  X(glClearStencil)                   \
  X(glColorMask)                      \
  X(glCompileShader)                  \
  X(glCopyTexSubImage2D)              \
  X(glCreateProgram)                  \
  X(glCreateShader)                   \
  X(glDeleteBuffers)                  \
  X(glDeleteFramebuffers)             \
  X(glDeleteProgram)                  \
  X(glDeleteRenderbuffers)            \
  X(glDeleteShader)                   \
  X(glDeleteSync)                     \
  X(glDeleteTextures)                 \
  X(glDeleteVertexArrays)             \
  X(glDepthFunc)                      \
  X(glDepthMask)                      \
  X(glDisable)                        \
  X(glDrawArrays)                     \
  X(glDrawElements)                   \
  X(glDrawArraysInstanced)            \
  X(glDrawElementsInstanced)          \
  X(glEnable)                         \
  X(glEnableVertexAttribArray)        \
  X(glFenceSync)                      \
  X(glFinish)                         \
  X(glFlush)                          \
  X(glFramebufferRenderbuffer)        \
  X(glFramebufferTexture2D)           \
  X(glGenBuffers)                     \
  X(glGenFramebuffers)                \
  X(glGenerateMipmap)                 \
  X(glGenRenderbuffers)               \
  X(glGenTextures)                    \
  X(glGenVertexArrays)                \
  X(glGetError)                       \
  X(glGetGraphicsResetStatus)         \
  X(glGetIntegerv)                    \
  X(glGetInternalformativ)            \
  X(glGetProgramInfoLog)              \
  X(glGetProgramiv)                   \
  X(glGetShaderInfoLog)               \
  X(glGetShaderiv)                    \
  X(glGetShaderPrecisionFormat)       \
  X(glGetString)                      \
  X(glGetStringi)                     \
  X(glGetAttribLocation)              \
  X(glGetUniformLocation)             \
  X(glGetUniformBlockIndex)           \
  X(glUniformBlockBinding)            \
  X(glBindBufferRange)                \
  X(glMapBufferRange)                 \
  X(glUnmapBuffer)                    \
  X(glLinkProgram)                    \
  X(glPixelStorei)                    \
  X(glReadPixels)                     \
  X(glRenderbufferStorage)            \
  X(glRenderbufferStorageMultisample) \
  X(glBlitFramebuffer)                \
  X(glSampleMaski)                    \
  X(glScissor)                        \
  X(glShaderSource)                   \
  X(glStencilFunc)                    \
  X(glStencilFuncSeparate)            \
  X(glStencilMask)                    \
  X(glStencilMaskSeparate)            \
  X(glStencilOp)                      \
  X(glStencilOpSeparate)              \
  X(glTexImage2D)                     \
  X(glTexParameteri)                  \
  X(glTexSubImage2D)                  \
  X(glTextureBarrier)                 \
  X(glUniform1i)                      \
  X(glUseProgram)                     \
  X(glVertexAttribPointer)            \
  X(glVertexAttribIPointer)           \
  X(glVertexAttribDivisor)            \
  X(glViewport)                       \
  X(glClientWaitSync)                 \
  X(glWaitSync)                       \
  X(glCullFace)                       \
  X(glFrontFace)

// One pointer per OpenGL entry point; never changed once built. glGetGraphicsResetStatus may
// hold a KHR, ARB or EXT variant and glTextureBarrier the NV one; both may stay null.
struct GLFunctions {
#define VEXA_GL_FIELD(name) decltype(&::name) name = nullptr;
  VEXA_GL_FUNCTIONS(VEXA_GL_FIELD)
#undef VEXA_GL_FIELD
};

enum class GLStandard : uint32_t { None = 0, GL = 1, GLES = 2, WebGL = 3 };
enum class GLVendor : uint32_t {
  ARM = 0,
  Google = 1,
  Imagination = 2,
  Intel = 3,
  Qualcomm = 4,
  NVIDIA = 5,
  ATI = 6,
  Other = 7
};

constexpr uint32_t GLVersionPack(int major, int minor) {
  return (static_cast<uint32_t>(major) << 16) | static_cast<uint32_t>(minor);
}

// What the driver reports, gathered once while an interface is built.
struct GLInfo {
  GLStandard standard = GLStandard::None;
  uint32_t version = 0;
  decltype(&::glGetString) glGetString = nullptr;
  decltype(&::glGetStringi) glGetStringi = nullptr;
  decltype(&::glGetIntegerv) glGetIntegerv = nullptr;
  decltype(&::glGetInternalformativ) glGetInternalformativ = nullptr;
  decltype(&::glGetShaderPrecisionFormat) glGetShaderPrecisionFormat = nullptr;
  std::vector<std::string> extensions;

  // Exact, whole-name match.
  bool hasExtension(const std::string& name) const;
};

struct GLTextureFormat {
  GLenum sizedFormat = 0;
  GLenum internalFormatTexImage = 0;
  GLenum internalFormatRenderbuffer = 0;
  GLenum externalFormat = 0;
  GLenum externalType = 0;
  // Ascending, 1 first.
  std::vector<int> colorSampleCounts;
};

class GLCaps {
 public:
  explicit GLCaps(const GLInfo& info);

  // The format must be one of ALPHA_8 .. DEPTH24_STENCIL8.
  const GLTextureFormat& getTextureFormat(PixelFormat format) const;
  bool isFormatRenderable(PixelFormat format) const;
  // 1 for a request of 1 or less; else the smallest supported count at least the request, or 1.
  int getSampleCount(int requestedCount, PixelFormat format) const;

  GLStandard standard = GLStandard::None;
  uint32_t version = 0;
  GLVendor vendor = GLVendor::Other;
  bool multisampleDisableSupport = false;
  bool sampleMaskSupport = false;
  bool frameBufferFetchRequiresEnablePerSample = false;
  bool flushBeforeTextureUpload = false;
  GPUInfo info;
  GPUFeatures features;
  GPULimits limits;
  std::map<PixelFormat, GLTextureFormat> textureFormats;

 private:
  void initFormatTable(const GLInfo& info);
  void initSampleCounts(const GLInfo& info);
};

// The function table and capabilities of one OpenGL major version, shared by every context of
// that version in the process.
class GLInterface {
 public:
  // The interface of the calling thread's current context; null when there is none or its
  // version text does not parse.
  static std::shared_ptr<GLInterface> GetNative();
  static std::shared_ptr<GLInterface> Make(const GLProcGetter* getter);

  const GLCaps* caps() const { return caps_.get(); }
  const GLFunctions* functions() const { return &functions_; }

 private:
  GLInterface(std::unique_ptr<GLCaps> caps, const GLFunctions& functions)
      : caps_(std::move(caps)), functions_(functions) {}

  std::unique_ptr<GLCaps> caps_;
  GLFunctions functions_;
};

}  // namespace vexa
