#include "vexa/src/gpu/opengl/gl_interface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "vexa/src/core/image_info.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/opengl/gl_defines.h"
#include "vexa/src/gpu/opengl/gl_proc_getter.h"

namespace vexa {
namespace {

constexpr const char* kCapsSource = "vexa/src/gpu/opengl/GLCaps";

std::string StringOf(const GLubyte* text) {
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

GLStandard StandardOf(const char* text) {
  if (text == nullptr) return GLStandard::None;
  int a = 0, b = 0, c = 0, d = 0;
  char p1 = 0, p2 = 0;
  if (std::sscanf(text, "%d.%d", &a, &b) == 2) return GLStandard::GL;
  if (std::sscanf(text, "OpenGL ES %d.%d (WebGL %d.%d", &a, &b, &c, &d) == 4) return GLStandard::WebGL;
  if (std::sscanf(text, "OpenGL ES-%c%c %d.%d", &p1, &p2, &a, &b) == 4) return GLStandard::None;
  if (std::sscanf(text, "OpenGL ES %d.%d", &a, &b) == 2) return GLStandard::GLES;
  return GLStandard::None;
}

GLVendor VendorOf(const std::string& vendor) {
  if (vendor == "ARM") return GLVendor::ARM;
  if (vendor == "Google Inc.") return GLVendor::Google;
  if (vendor == "Imagination Technologies") return GLVendor::Imagination;
  if (vendor == "Intel" || vendor.rfind("Intel ", 0) == 0) return GLVendor::Intel;
  if (vendor == "Qualcomm") return GLVendor::Qualcomm;
  if (vendor == "NVIDIA Corporation") return GLVendor::NVIDIA;
  if (vendor == "ATI Technologies Inc.") return GLVendor::ATI;
  return GLVendor::Other;
}

template <typename T>
void Load(const GLProcGetter* getter, const char* name, T& entry) {
  entry = reinterpret_cast<T>(getter->getProcAddress(name));
}

}  // namespace

size_t PixelFormatBytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::ALPHA_8:
    case PixelFormat::GRAY_8:
      return 1;
    case PixelFormat::RG_88:
      return 2;
    case PixelFormat::RGBA_8888:
    case PixelFormat::BGRA_8888:
      return 4;
    default:
      return 0;
  }
}

ColorType PixelFormatToColorType(PixelFormat format) {
  switch (format) {
    case PixelFormat::ALPHA_8:
      return ColorType::Alpha8;
    case PixelFormat::GRAY_8:
      return ColorType::Gray8;
    case PixelFormat::RGBA_8888:
      return ColorType::RGBA8888;
    case PixelFormat::BGRA_8888:
      return ColorType::BGRA8888;
    default:
      return ColorType::Unknown;
  }
}

PixelFormat ColorTypeToPixelFormat(ColorType colorType) {
  switch (colorType) {
    case ColorType::Alpha8:
      return PixelFormat::ALPHA_8;
    case ColorType::RGBA8888:
      return PixelFormat::RGBA_8888;
    case ColorType::BGRA8888:
      return PixelFormat::BGRA_8888;
    case ColorType::Gray8:
      return PixelFormat::GRAY_8;
    default:
      return PixelFormat::Unknown;
  }
}

PixelFormat MaskFormatToPixelFormat(int maskFormat) {
  switch (maskFormat) {
    case 0:
      return PixelFormat::ALPHA_8;
    case 1:
      return PixelFormat::RGBA_8888;
    case 2:
      return PixelFormat::BGRA_8888;
    default:
      return PixelFormat::Unknown;
  }
}

bool GLInfo::hasExtension(const std::string& name) const {
  return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

GLCaps::GLCaps(const GLInfo& glInfo) {
  info.backend = Backend::OpenGL;
  info.version = StringOf(glInfo.glGetString(GL_VERSION));
  info.renderer = StringOf(glInfo.glGetString(GL_RENDERER));
  info.vendor = StringOf(glInfo.glGetString(GL_VENDOR));
  info.extensions = glInfo.extensions;
  standard = glInfo.standard;
  version = glInfo.version;
  vendor = VendorOf(info.vendor);
  switch (standard) {
    case GLStandard::WebGL:
      if (version < GLVersionPack(2, 0)) {
        FatalError(kCapsSource, 141, "Fatal error: WebGL versions below 2.0 are not supported!");
      }
      break;
    case GLStandard::GLES:
      if (version < GLVersionPack(3, 0)) {
        FatalError(kCapsSource, 135, "Fatal error: OpenGL ES versions below 3.0 are not supported!");
      }
      multisampleDisableSupport = glInfo.hasExtension("GL_EXT_multisample_compatibility");
      sampleMaskSupport = version > GLVersionPack(3, 0);
      features.textureBarrier = glInfo.hasExtension("GL_NV_texture_barrier");
      features.clampToBorder = version > GLVersionPack(3, 2) ||
                               glInfo.hasExtension("GL_EXT_texture_border_clamp") ||
                               glInfo.hasExtension("GL_NV_texture_border_clamp") ||
                               glInfo.hasExtension("GL_OES_texture_border_clamp");
      frameBufferFetchRequiresEnablePerSample = glInfo.hasExtension("GL_ARM_shader_framebuffer_fetch");
      break;
    case GLStandard::GL:
      if (version < GLVersionPack(3, 2)) {
        FatalError(kCapsSource, 129, "Fatal error: Desktop OpenGL versions below 3.2 are not supported!");
      }
      multisampleDisableSupport = true;
      sampleMaskSupport = true;
      features.clampToBorder = true;
      if (vendor == GLVendor::Intel) {
        features.textureBarrier = false;
      } else {
        features.textureBarrier = version > GLVersionPack(4, 4) ||
                                  glInfo.hasExtension("GL_ARB_texture_barrier") ||
                                  glInfo.hasExtension("GL_NV_texture_barrier");
      }
      break;
    case GLStandard::None:
      break;
  }
  features.semaphore = true;
  features.hasStandard = standard != GLStandard::None;
  GLint value = 0;
  glInfo.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  limits.maxTextureDimension2D = value;
  value = 0;
  glInfo.glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
  limits.maxSamplersPerShaderStage = value;
  value = 0;
  glInfo.glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &value);
  limits.maxUniformBufferBindingSize = value;
  value = 0;
  glInfo.glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &value);
  limits.minUniformBufferOffsetAlignment = value;
  flushBeforeTextureUpload = vendor == GLVendor::Qualcomm;
  initFormatTable(glInfo);
  initSampleCounts(glInfo);
}

void GLCaps::initFormatTable(const GLInfo& glInfo) {
  struct Row {
    PixelFormat format;
    GLenum sized;
    GLenum external;
    GLenum type;
  };
  const Row rows[] = {
      {PixelFormat::ALPHA_8, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
      {PixelFormat::GRAY_8, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
      {PixelFormat::RG_88, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
      {PixelFormat::RGBA_8888, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
      {PixelFormat::BGRA_8888, GL_RGBA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE},
      {PixelFormat::DEPTH24_STENCIL8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
  };
  const bool es = standard == GLStandard::GLES || standard == GLStandard::WebGL;
  for (const auto& row : rows) {
    GLTextureFormat entry;
    entry.sizedFormat = row.sized;
    entry.internalFormatTexImage = row.sized;
    entry.internalFormatRenderbuffer = es ? row.sized : row.external;
    entry.externalFormat = row.external;
    entry.externalType = row.type;
    textureFormats[row.format] = entry;
  }
  if (glInfo.hasExtension("GL_APPLE_texture_format_BGRA8888") ||
      glInfo.hasExtension("GL_EXT_texture_format_BGRA8888")) {
    textureFormats[PixelFormat::BGRA_8888].internalFormatTexImage = GL_RGBA;
  }
}

void GLCaps::initSampleCounts(const GLInfo& glInfo) {
  for (PixelFormat format :
       {PixelFormat::RGBA_8888, PixelFormat::ALPHA_8, PixelFormat::BGRA_8888, PixelFormat::RG_88}) {
    auto& entry = textureFormats[format];
    entry.colorSampleCounts.clear();
    if (vendor == GLVendor::Intel) {
      entry.colorSampleCounts = {1};
      continue;
    }
    const bool query = standard == GLStandard::GLES ||
                       (standard == GLStandard::GL && (version >= GLVersionPack(4, 2) ||
                                                       glInfo.hasExtension("GL_ARB_internalformat_query")));
    if (query && glInfo.glGetInternalformativ != nullptr) {
      GLint count = 0;
      glInfo.glGetInternalformativ(GL_RENDERBUFFER, entry.internalFormatRenderbuffer, GL_NUM_SAMPLE_COUNTS, 1,
                                   &count);
      if (count <= 0) continue;
      std::vector<GLint> values(static_cast<size_t>(count));
      glInfo.glGetInternalformativ(GL_RENDERBUFFER, entry.internalFormatRenderbuffer, GL_SAMPLES, count,
                                   values.data());
      if (values.back() == 1) values.pop_back();
      entry.colorSampleCounts.push_back(1);
      for (auto it = values.rbegin(); it != values.rend(); ++it) entry.colorSampleCounts.push_back(*it);
    } else {
      GLint maxSamples = 0;
      glInfo.glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
      if (maxSamples < 2) maxSamples = 1;
      for (int count : {1, 2, 4, 8}) {
        if (count <= maxSamples) entry.colorSampleCounts.push_back(count);
      }
    }
  }
  // A multisampled GL_RGBA8 renderbuffer does not resolve into a texture uploaded as BGRA on the
  // ES drivers (the blit reports GL_INVALID_OPERATION), so BGRA targets are single-sampled there.
  if (standard == GLStandard::GLES) textureFormats[PixelFormat::BGRA_8888].colorSampleCounts = {1};
}

const GLTextureFormat& GLCaps::getTextureFormat(PixelFormat format) const {
  return textureFormats.at(format);
}

bool GLCaps::isFormatRenderable(PixelFormat format) const {
  return format == PixelFormat::ALPHA_8 || format == PixelFormat::RG_88 || format == PixelFormat::RGBA_8888 ||
         format == PixelFormat::BGRA_8888;
}

int GLCaps::getSampleCount(int requestedCount, PixelFormat format) const {
  if (requestedCount <= 1) return 1;
  auto it = textureFormats.find(format);
  if (it == textureFormats.end()) return 1;
  for (int count : it->second.colorSampleCounts) {
    if (count >= requestedCount) return count;
  }
  return 1;
}

std::shared_ptr<GLInterface> GLInterface::GetNative() {
  auto getter = GLProcGetter::Make();
  auto getString = reinterpret_cast<decltype(&::glGetString)>(getter->getProcAddress("glGetString"));
  if (getString == nullptr) return nullptr;
  auto version = GetGLVersion(reinterpret_cast<const char*>(getString(GL_VERSION)));
  if (version.major <= 0) return nullptr;
  static std::mutex mutex;
  static std::unordered_map<int, std::shared_ptr<GLInterface>> cache;
  std::lock_guard lock(mutex);
  auto found = cache.find(version.major);
  if (found != cache.end()) return found->second;
  auto result = Make(getter.get());
  cache[version.major] = result;
  return result;
}

std::shared_ptr<GLInterface> GLInterface::Make(const GLProcGetter* getter) {
  GLInfo info;
  Load(getter, "glGetString", info.glGetString);
  Load(getter, "glGetIntegerv", info.glGetIntegerv);
  if (info.glGetString == nullptr || info.glGetIntegerv == nullptr) return nullptr;
  Load(getter, "glGetShaderPrecisionFormat", info.glGetShaderPrecisionFormat);
  Load(getter, "glGetStringi", info.glGetStringi);
  Load(getter, "glGetInternalformativ", info.glGetInternalformativ);
  const char* versionText = reinterpret_cast<const char*>(info.glGetString(GL_VERSION));
  auto version = GetGLVersion(versionText);
  info.version = GLVersionPack(version.major, version.minor);
  info.standard = StandardOf(versionText);
  if (info.glGetStringi != nullptr) {
    GLint count = 0;
    info.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      info.extensions.push_back(StringOf(info.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
    }
  }
  GLFunctions functions;
#define VEXA_GL_LOAD(name) Load(getter, #name, functions.name);
  VEXA_GL_FUNCTIONS(VEXA_GL_LOAD)
#undef VEXA_GL_LOAD
  functions.glGetGraphicsResetStatus = nullptr;
  for (const char* name : {"glGetGraphicsResetStatus", "glGetGraphicsResetStatusKHR",
                           "glGetGraphicsResetStatusARB", "glGetGraphicsResetStatusEXT"}) {
    Load(getter, name, functions.glGetGraphicsResetStatus);
    if (functions.glGetGraphicsResetStatus != nullptr) break;
  }
  // The barrier is taken only when the version or an exact extension name promises it: some
  // drivers hand back a stub for any name.
  functions.glTextureBarrier = nullptr;
  switch (info.standard) {
    case GLStandard::GLES:
      if (info.hasExtension("GL_NV_texture_barrier"))
        Load(getter, "glTextureBarrierNV", functions.glTextureBarrier);
      break;
    case GLStandard::GL:
      if (info.version > GLVersionPack(4, 4) || info.hasExtension("GL_ARB_texture_barrier")) {
        Load(getter, "glTextureBarrier", functions.glTextureBarrier);
      } else if (info.hasExtension("GL_NV_texture_barrier")) {
        Load(getter, "glTextureBarrierNV", functions.glTextureBarrier);
      }
      break;
    default:
      break;
  }
  auto caps = std::make_unique<GLCaps>(info);
  return std::shared_ptr<GLInterface>(new GLInterface(std::move(caps), functions));
}

}  // namespace vexa
