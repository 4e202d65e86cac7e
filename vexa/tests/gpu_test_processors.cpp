#include "vexa/tests/gpu_test_processors.h"

#include <gtest/gtest.h>

#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/program.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/render_task.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

void SolidGeometryProcessor::emitCode(EmitArgs& args) const {
  args.varyingHandler->emitAttributes(*this);
  auto color = args.uniformHandler->addUniform("Color", UniformFormat::Float4, ShaderStage::Fragment);
  args.fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.c_str());
  args.fragBuilder->codeAppendf("%s = vec4(1.0);", args.outputCoverage.c_str());
  args.vertBuilder->emitNormalizedPosition("aPosition");
  emitTransforms(args, args.vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar("aPosition", SLType::Float2));
}

void SolidGeometryProcessor::setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
                                     FPCoordTransformIter* transformIter) const {
  ++setDataCalls;
  setTransformDataHelper(Matrix::I(), vertexUniformData, transformIter);
  fragmentUniformData->setData("Color", color_);
}

void TextureFragmentProcessor::emitCode(EmitArgs& args) const {
  auto coord = args.fragBuilder->emitPerspTextCoord(args.transformedCoords[0]);
  args.fragBuilder->codeAppendf("%s = ", args.outputColor.c_str());
  args.fragBuilder->appendTextureLookup(args.textureSamplers[0], coord);
  for (int i = 1; i < samplerCount_; ++i) {
    args.fragBuilder->codeAppend(" + 0.0 * ");
    args.fragBuilder->appendTextureLookup(args.textureSamplers[i], coord);
  }
  args.fragBuilder->codeAppendf(" * %s;", args.inputColor.c_str());
}

std::shared_ptr<GPUTexture> MakeRGBATexture(Context* context, int width, int height,
                                            const std::vector<uint8_t>& pixels, PixelFormat format) {
  auto* gpu = context->gpu();
  auto texture =
      gpu->createTexture(TextureDescriptor(width, height, format, false, 1, TextureUsage::TEXTURE_BINDING));
  if (texture == nullptr) return nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * PixelFormatBytesPerPixel(format);
  gpu->queue()->writeTexture(texture, Rect::MakeWH(static_cast<float>(width), static_cast<float>(height)),
                             pixels.data(), rowBytes);
  return texture;
}

namespace {

void StorePixels(cairo_surface_t* surface, const std::vector<uint8_t>& rgba, int width, int height) {
  cairo_surface_flush(surface);
  auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      reinterpret_cast<uint32_t*>(data + y * stride)[x] =
          uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace

void SetCairoMatrix(cairo_t* cr, const Matrix& m) {
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, m.getScaleX(), m.getSkewY(), m.getSkewX(), m.getScaleY(), m.getTranslateX(),
                    m.getTranslateY());
  cairo_transform(cr, &matrix);
}

cairo_surface_t* CairoImage(const std::vector<uint8_t>& rgba, int width, int height) {
  auto* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  StorePixels(image, rgba, width, height);
  return image;
}

void WriteCairoPixels(cairo_t* cr, const std::vector<uint8_t>& rgba, int width, int height) {
  StorePixels(cairo_get_target(cr), rgba, width, height);
}

std::vector<float> QuadStrip(const Rect& rect, int extraFloats, const std::vector<float>& extra) {
  std::vector<float> vertices;
  const Point corners[] = {
      {rect.left, rect.top}, {rect.right, rect.top}, {rect.left, rect.bottom}, {rect.right, rect.bottom}};
  for (const auto& corner : corners) {
    vertices.push_back(corner.x);
    vertices.push_back(corner.y);
    for (int i = 0; i < extraFloats; ++i)
      vertices.push_back(i < static_cast<int>(extra.size()) ? extra[i] : 0);
  }
  return vertices;
}

namespace {

class SceneTask final : public RenderTask {
 public:
  SceneTask(BlockAllocator* allocator, std::shared_ptr<RenderTargetProxy> target,
            std::shared_ptr<ProgramScene> scene)
      : RenderTask(allocator), target_(std::move(target)), scene_(std::move(scene)) {}

  void execute(CommandEncoder* encoder) override {
    auto renderTarget = target_->getRenderTarget();
    ProgramInfo info(renderTarget.get(), scene_->geometry, scene_->processors, scene_->numColor, nullptr,
                     scene_->mode);
    auto program = info.getProgram();
    ASSERT_NE(program, nullptr);
    auto* gpu = encoder->gpu();
    const size_t bytes = scene_->vertices.size() * sizeof(float);
    auto buffer = gpu->createBuffer(bytes, GPUBufferUsage::VERTEX);
    gpu->queue()->writeBuffer(buffer, 0, scene_->vertices.data(), bytes);
    RenderPassDescriptor pass;
    auto resolve = renderTarget->sampleCount() > 1 ? renderTarget->getSampleTexture() : nullptr;
    pass.colorAttachments = {
        {renderTarget->getRenderTexture(), LoadAction::Clear, StoreAction::Store, PMColor{}, resolve}};
    auto renderPass = encoder->beginRenderPass(pass);
    renderPass->setPipeline(program->getPipeline());
    ASSERT_TRUE(info.setUniformsAndSamplers(renderPass.get(), program.get()));
    renderPass->setVertexBuffer(0, buffer);
    size_t vertexBytes = 0;
    for (const auto& attribute : scene_->geometry->vertexAttributes())
      vertexBytes += VertexFormatSize(attribute.format);
    renderPass->draw(PrimitiveType::TriangleStrip, static_cast<uint32_t>(bytes / vertexBytes));
    renderPass->end();
  }

 private:
  std::shared_ptr<RenderTargetProxy> target_;
  std::shared_ptr<ProgramScene> scene_;
};

}  // namespace

void RecordScene(Context* context, const std::shared_ptr<RenderTargetProxy>& target,
                 std::shared_ptr<ProgramScene> scene) {
  auto* buffer = context->drawingManager()->getDrawingBuffer();
  buffer->addRenderTask(buffer->make<SceneTask>(buffer->drawingAllocator(), target, std::move(scene)));
}

}  // namespace vexa
