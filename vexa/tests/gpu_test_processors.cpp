#include "vexa/tests/gpu_test_processors.h"

#include "vexa/src/gpu/gpu.h"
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

}  // namespace vexa
