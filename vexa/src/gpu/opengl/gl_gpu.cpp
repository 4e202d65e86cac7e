#include "vexa/src/gpu/opengl/gl_gpu.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/opengl/gl_buffer.h"
#include "vexa/src/gpu/opengl/gl_command_encoder.h"
#include "vexa/src/gpu/opengl/gl_proc_getter.h"
#include "vexa/src/gpu/opengl/gl_render_pipeline.h"
#include "vexa/src/gpu/opengl/gl_texture.h"

namespace vexa {
namespace {

GLint ToGLWrap(AddressMode mode) {
  switch (mode) {
    case AddressMode::ClampToEdge:
      return GL_CLAMP_TO_EDGE;
    case AddressMode::Repeat:
      return GL_REPEAT;
    case AddressMode::MirrorRepeat:
      return GL_MIRRORED_REPEAT;
    case AddressMode::ClampToBorder:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

}  // namespace

GLGPU::GLGPU(std::shared_ptr<GLInterface> interface)
    : state_(std::make_shared<GLState>(interface)),
      interface_(std::move(interface)),
      commandQueue_(std::make_unique<GLCommandQueue>(this)),
      returnQueue_(ReleasedResourceQueue::Make()) {}

GLGPU::~GLGPU() {
  returnQueue_ = nullptr;
  resources_.clear();
  commandQueue_ = nullptr;
}

std::shared_ptr<GPUBuffer> GLGPU::createBuffer(size_t size, uint32_t usage) {
  if (size == 0) return nullptr;
  const GLenum target = GLBufferTarget(usage);
  if (target == 0) {
    PrintError("GLGPU::createBuffer() invalid buffer usage!");
    return nullptr;
  }
  const auto* gl = functions();
  GLuint name = 0;
  gl->glGenBuffers(1, &name);
  if (name == 0) return nullptr;
  gl->glBindBuffer(target, name);
  gl->glBufferData(target, static_cast<GLsizeiptr>(size), nullptr,
                   (usage & GPUBufferUsage::READBACK) ? GL_STREAM_READ : GL_STATIC_DRAW);
  return makeResource(new GLBuffer(interface_, name, size, usage));
}

std::shared_ptr<GPUTexture> GLGPU::createTexture(const TextureDescriptor& descriptor) {
  if (descriptor.width <= 0 || descriptor.height <= 0 || descriptor.mipLevelCount <= 0 ||
      descriptor.sampleCount <= 0 || descriptor.format == PixelFormat::Unknown || descriptor.usage == 0) {
    PrintError("GLGPU::createTexture() invalid texture descriptor!");
    return nullptr;
  }
  // Depth-stencil attachments of multisampled targets are multisampled depth-stencil buffers.
  if (descriptor.format == PixelFormat::DEPTH24_STENCIL8)
    return GLDepthStencilTexture::MakeFrom(this, descriptor);
  if (descriptor.sampleCount != 1) return GLMultisampleTexture::MakeFrom(this, descriptor);
  const bool renderTarget = (descriptor.usage & TextureUsage::RENDER_ATTACHMENT) != 0;
  if (renderTarget && !isFormatRenderable(descriptor.format)) {
    PrintError("GLGPU::createTexture() format is not renderable, but usage includes RENDER_ATTACHMENT!");
    return nullptr;
  }
  const auto* gl = functions();
  ClearGLError(*gl);
  GLuint name = 0;
  gl->glGenTextures(1, &name);
  if (name == 0) return nullptr;
  auto texture = makeResource(new GLTexture(descriptor, GL_TEXTURE_2D, name));
  state_->bindTexture(texture.get(), 0);
  const auto& format = caps()->getTextureFormat(descriptor.format);
  for (int level = 0; level < descriptor.mipLevelCount; ++level) {
    const int width = std::max(1, descriptor.width >> level);
    const int height = std::max(1, descriptor.height >> level);
    gl->glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(format.internalFormatTexImage), width, height,
                     0, format.externalFormat, format.externalType, nullptr);
    if (!CheckGLError(*gl, "", 0)) return nullptr;
  }
  if (renderTarget && !texture->makeFrameBuffer(this)) return nullptr;
  return texture;
}

std::shared_ptr<GPUTexture> GLGPU::importExternalTexture(const BackendTexture& backendTexture, uint32_t usage,
                                                         bool adopted) {
  GLTextureInfo info;
  if (!backendTexture.getGLTextureInfo(&info)) return nullptr;
  const PixelFormat format = backendTexture.format();
  const bool renderTarget = (usage & TextureUsage::RENDER_ATTACHMENT) != 0;
  if (renderTarget && !isFormatRenderable(format)) {
    PrintError("GLGPU::importExternalTexture() format is not renderable but RENDER_ATTACHMENT usage is set!");
    return nullptr;
  }
  TextureDescriptor descriptor(backendTexture.width(), backendTexture.height(), format, false, 1, usage);
  std::shared_ptr<GLTexture> texture;
  if (adopted) {
    texture = makeResource(new GLTexture(descriptor, info.target, info.id));
  } else {
    texture = makeResource(new GLExternalTexture(descriptor, info.target, info.id));
  }
  if (renderTarget && !texture->makeFrameBuffer(this)) return nullptr;
  return texture;
}

std::shared_ptr<GPUTexture> GLGPU::importBackendRenderTarget(const BackendRenderTarget& renderTarget) {
  GLFrameBufferInfo info;
  if (!renderTarget.getGLFramebufferInfo(&info)) return nullptr;
  const PixelFormat format = renderTarget.format();
  if (!isFormatRenderable(format)) return nullptr;
  TextureDescriptor descriptor(renderTarget.width(), renderTarget.height(), format, false, 1,
                               TextureUsage::RENDER_ATTACHMENT);
  return makeResource(new GLExternalTexture(descriptor, GL_TEXTURE_2D, 0, info.id));
}

std::shared_ptr<Semaphore> GLGPU::importBackendSemaphore(const BackendSemaphore& semaphore) {
  GLSyncInfo info;
  if (!semaphore.getGLSync(&info)) return nullptr;
  return makeResource(new GLSemaphore(static_cast<GLsync>(info.sync)));
}

BackendSemaphore GLGPU::stealBackendSemaphore(std::shared_ptr<Semaphore> semaphore) {
  if (semaphore == nullptr || semaphore.use_count() > 1) return {};
  auto* glSemaphore = static_cast<GLSemaphore*>(semaphore.get());
  auto result = glSemaphore->getBackendSemaphore();
  glSemaphore->clearSync();
  return result;
}

std::shared_ptr<Sampler> GLGPU::createSampler(const SamplerDescriptor& descriptor) {
  GLSamplerValues values;
  values.wrapS = ToGLWrap(descriptor.addressModeX);
  values.wrapT = ToGLWrap(descriptor.addressModeY);
  const bool linear = descriptor.minFilter == FilterMode::Linear;
  switch (descriptor.mipmapMode) {
    case MipmapMode::Linear:
      values.minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      break;
    case MipmapMode::Nearest:
      values.minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      break;
    case MipmapMode::None:
      values.minFilter = linear ? GL_LINEAR : GL_NEAREST;
      break;
    default:
      values.minFilter = GL_LINEAR;
      break;
  }
  values.magFilter = descriptor.magFilter == FilterMode::Nearest ? GL_NEAREST : GL_LINEAR;
  return std::make_shared<GLSampler>(values);
}

std::shared_ptr<ShaderModule> GLGPU::createShaderModule(const ShaderModuleDescriptor& descriptor) {
  if (descriptor.code.empty()) {
    PrintError("GLGPU::createShaderModule() shader code is empty!");
    return nullptr;
  }
  const auto* gl = functions();
  GLenum type = 0;
  if (descriptor.stage == ShaderStage::Vertex) type = GL_VERTEX_SHADER;
  if (descriptor.stage == ShaderStage::Fragment) type = GL_FRAGMENT_SHADER;
  GLuint shader = gl->glCreateShader(type);
  const char* source = descriptor.code.c_str();
  gl->glShaderSource(shader, 1, &source, nullptr);
  gl->glCompileShader(shader);
  GLint compiled = 0;
  gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    char infoLog[512] = {};
    gl->glGetShaderInfoLog(shader, sizeof(infoLog), nullptr, infoLog);
    PrintError("Could not compile shader:\n%s\ntype:%d info%s", source, static_cast<int>(type), infoLog);
    gl->glDeleteShader(shader);
    shader = 0;
  }
  return makeResource(new GLShaderModule(shader));
}

std::shared_ptr<RenderPipeline> GLGPU::createRenderPipeline(const RenderPipelineDescriptor& descriptor) {
  auto* vertex = static_cast<GLShaderModule*>(descriptor.vertex.module.get());
  auto* fragment = static_cast<GLShaderModule*>(descriptor.fragment.module.get());
  if (vertex == nullptr || fragment == nullptr || vertex->shader() == 0 || fragment->shader() == 0) {
    PrintError("GLGPU::createRenderPipeline() invalid shader module!");
    return nullptr;
  }
  if (descriptor.vertex.bufferLayouts.empty()) {
    PrintError("GLGPU::createRenderPipeline() invalid vertex attributes, no buffer layouts set!");
    return nullptr;
  }
  if (descriptor.vertex.bufferLayouts.front().stride == 0) {
    PrintError("GLGPU::createRenderPipeline() invalid vertex attributes, vertex stride is 0!");
    return nullptr;
  }
  if (descriptor.fragment.colorAttachments.empty()) {
    PrintError("GLGPU::createRenderPipeline() invalid color attachments, no color attachments!");
    return nullptr;
  }
  if (descriptor.fragment.colorAttachments.size() > 1) {
    PrintError("GLGPU::createRenderPipeline() Multiple color attachments are not yet supported in OpenGL!");
    return nullptr;
  }
  const auto* gl = functions();
  GLuint program = gl->glCreateProgram();
  gl->glAttachShader(program, vertex->shader());
  gl->glAttachShader(program, fragment->shader());
  gl->glLinkProgram(program);
  GLint linked = 0;
  gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char infoLog[512] = {};
    gl->glGetProgramInfoLog(program, sizeof(infoLog), nullptr, infoLog);
    gl->glDeleteProgram(program);
    program = 0;
    PrintError("GLGPU::createRenderPipeline() Could not link program: %s", infoLog);
  }
  auto pipeline = makeResource(new GLRenderPipeline(program));
  if (!pipeline->setPipelineDescriptor(this, descriptor)) return nullptr;
  return pipeline;
}

std::shared_ptr<CommandEncoder> GLGPU::createCommandEncoder() {
  processUnreferencedResources();
  return std::make_shared<GLCommandEncoder>(this);
}

void GLGPU::processUnreferencedResources() {
  if (returnQueue_ == nullptr) return;
  ReturnableObject* object = nullptr;
  while (returnQueue_->tryDequeue(&object)) {
    auto* resource = static_cast<GLResource*>(object);
    resources_.erase(resource->position_);
    resource->onReleaseGPU(this);
    delete resource;
  }
}

void GLGPU::releaseAll(bool releaseGPU) {
  if (releaseGPU) {
    for (auto* resource : resources_) resource->onReleaseGPU(this);
  }
  resources_.clear();
  returnQueue_ = nullptr;
}

}  // namespace vexa
