#include "vexa/src/gpu/perlin_noise_fragment_processor.h"

#include <cstring>

#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {
namespace {

// A texture of the bytes, rows of width * bytesPerPixel bytes; null when it cannot be made.
std::shared_ptr<TextureProxy> MakeTable(Context* context, const void* bytes, int width, int height,
                                        bool alpha) {
  auto buffer = PixelBuffer::Make(width, height, alpha, false);
  if (buffer == nullptr) return nullptr;
  auto* pixels = static_cast<uint8_t*>(buffer->lockPixels());
  if (pixels == nullptr) return nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 1 : 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(pixels + y * buffer->info().rowBytes(), static_cast<const uint8_t*>(bytes) + y * rowBytes,
                rowBytes);
  }
  buffer->unlockPixels();
  return context->proxyProvider()->createTextureProxy(std::shared_ptr<ImageBuffer>(buffer), false);
}

}  // namespace

PerlinNoiseFragmentProcessor* PerlinNoiseFragmentProcessor::Make(
    BlockAllocator* allocator, Context* context, int32_t type, int numOctaves, bool stitchTiles,
    std::unique_ptr<PerlinNoisePaintingData> paintingData, const Matrix* matrix) {
  if (paintingData == nullptr || context == nullptr) return nullptr;
  auto permutations = MakeTable(context, paintingData->latticeSelector, 256, 1, true);
  if (permutations == nullptr) return nullptr;
  auto noise = MakeTable(context, paintingData->noise, 256, 4, false);
  if (noise == nullptr) return nullptr;
  return MakeInAllocator<PerlinNoiseFragmentProcessor>(
      allocator, type, numOctaves, stitchTiles, std::move(paintingData), std::move(permutations),
      std::move(noise), matrix != nullptr ? *matrix : Matrix::I());
}

PerlinNoiseFragmentProcessor::PerlinNoiseFragmentProcessor(
    int32_t type, int numOctaves, bool stitchTiles, std::unique_ptr<PerlinNoisePaintingData> paintingData,
    std::shared_ptr<TextureProxy> permutations, std::shared_ptr<TextureProxy> noise, const Matrix& matrix)
    : FragmentProcessor(ProcessorClassID<PerlinNoiseFragmentProcessor>()),
      type_(type),
      numOctaves_(numOctaves),
      stitchTiles_(stitchTiles),
      paintingData_(std::move(paintingData)),
      permutationsTexture_(std::move(permutations)),
      noiseTexture_(std::move(noise)),
      coordTransform_(matrix) {
  addCoordTransform(&coordTransform_);
}

PerlinNoiseFragmentProcessor::~PerlinNoiseFragmentProcessor() = default;

void PerlinNoiseFragmentProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(static_cast<uint32_t>(numOctaves_ * 8 + (stitchTiles_ ? 4 : 0) + (type_ == 0 ? 1 : 2)));
}

bool PerlinNoiseFragmentProcessor::hasTextures() const {
  return textureAt(0) != nullptr && textureAt(1) != nullptr;
}

std::shared_ptr<GPUTexture> PerlinNoiseFragmentProcessor::textureAt(size_t index) const {
  auto view = (index == 0 ? permutationsTexture_ : noiseTexture_)->getTextureView();
  return view == nullptr ? nullptr : view->getTexture();
}

SamplerState PerlinNoiseFragmentProcessor::samplerStateAt(size_t) const {
  // The tables have one level: nearest texels, no mipmaps.
  return {AddressMode::ClampToEdge, AddressMode::ClampToEdge, FilterMode::Nearest, FilterMode::Nearest,
          MipmapMode::None};
}

void PerlinNoiseFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  fragmentUniformData->setData("baseFrequency", paintingData_->baseFrequency);
  if (stitchTiles_) {
    const float stitch[2] = {static_cast<float>(paintingData_->stitchData[0]),
                             static_cast<float>(paintingData_->stitchData[2])};
    fragmentUniformData->setData("stitchData", stitch);
  }
}

void PerlinNoiseFragmentProcessor::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  const auto frequency =
      args.uniformHandler->addUniform("baseFrequency", UniformFormat::Float2, ShaderStage::Fragment);
  std::string stitch;
  if (stitchTiles_) {
    stitch = args.uniformHandler->addUniform("stitchData", UniformFormat::Float2, ShaderStage::Fragment);
  }
  const auto coord = fsb->emitPerspTextCoord(args.transformedCoords[0]);
  fsb->codeAppendf("highp vec2 noiseVec = %s * %s + vec2(0.0078125);", coord.c_str(), frequency.c_str());
  fsb->codeAppend("vec4 color = vec4(0.0);");
  if (stitchTiles_) fsb->codeAppendf("highp vec2 stitchData = %s;", stitch.c_str());
  fsb->codeAppend("float ratio = 1.0;");
  fsb->codeAppendf("for (int octave = 0; octave < %d; ++octave) {", numOctaves_);
  fsb->codeAppend("highp vec4 floorVal;");
  fsb->codeAppend("floorVal.xy = floor(noiseVec);");
  fsb->codeAppend("floorVal.zw = floorVal.xy + vec2(1.0);");
  fsb->codeAppend("highp vec2 fractVal = fract(noiseVec);");
  fsb->codeAppend("vec2 noiseSmooth = smoothstep(0.0, 1.0, fractVal);");
  if (stitchTiles_) fsb->codeAppend("floorVal -= step(stitchData.xyxy, floorVal) * stitchData.xyxy;");
  fsb->codeAppend("floorVal = mod(floorVal, 256.0);");
  fsb->codeAppend("highp float permX = ");
  fsb->appendTextureLookup(args.textureSamplers[0], "vec2((floorVal.x + 0.5) / 256.0, 0.5)");
  fsb->codeAppend(".r;");
  fsb->codeAppend("highp float permZ = ");
  fsb->appendTextureLookup(args.textureSamplers[0], "vec2((floorVal.z + 0.5) / 256.0, 0.5)");
  fsb->codeAppend(".r;");
  fsb->codeAppend("highp vec2 latticeIdx = floor(vec2(permX, permZ) * 255.0 + 0.5);");
  fsb->codeAppend("highp vec4 bcoords = mod(latticeIdx.xyxy + floorVal.yyww, 256.0);");
  fsb->codeAppend("vec4 noiseResult;");
  const char* rows[] = {"0.125", "0.375", "0.625", "0.875"};
  const char* components[] = {"x", "y", "z", "w"};
  const char* decode = "(lattice.ga + lattice.rb * 0.00390625) * 2.0 - vec2(1.0)";
  auto lookup = [&](const char* coordinate, const char* row) {
    fsb->appendTextureLookup(args.textureSamplers[1],
                             std::string("vec2((bcoords.") + coordinate + " + 0.5) / 256.0, " + row + ")");
  };
  for (int c = 0; c < 4; ++c) {
    fsb->codeAppend("{");
    fsb->codeAppend("vec4 lattice = ");
    lookup("x", rows[c]);
    fsb->codeAppend(";");
    fsb->codeAppendf("float u = dot(%s, fractVal);", decode);
    fsb->codeAppend("lattice = ");
    lookup("y", rows[c]);
    fsb->codeAppend(";");
    fsb->codeAppendf("float v = dot(%s, fractVal - vec2(1.0, 0.0));", decode);
    fsb->codeAppend("float a = mix(u, v, noiseSmooth.x);");
    fsb->codeAppend("lattice = ");
    lookup("w", rows[c]);
    fsb->codeAppend(";");
    fsb->codeAppendf("v = dot(%s, fractVal - vec2(1.0, 1.0));", decode);
    fsb->codeAppend("lattice = ");
    lookup("z", rows[c]);
    fsb->codeAppend(";");
    fsb->codeAppendf("u = dot(%s, fractVal - vec2(0.0, 1.0));", decode);
    fsb->codeAppend("float b = mix(u, v, noiseSmooth.x);");
    fsb->codeAppendf("noiseResult.%s = mix(a, b, noiseSmooth.y);", components[c]);
    fsb->codeAppend("}");
  }
  fsb->codeAppend(type_ == 0 ? "color += noiseResult * ratio;" : "color += abs(noiseResult) * ratio;");
  fsb->codeAppend("noiseVec *= 2.0;");
  fsb->codeAppend("ratio *= 0.5;");
  if (stitchTiles_) fsb->codeAppend("stitchData *= 2.0;");
  fsb->codeAppend("}");
  if (type_ == 0) fsb->codeAppend("color = color * 0.5 + 0.5;");
  fsb->codeAppend("color = clamp(color, 0.0, 1.0);");
  fsb->codeAppendf("%s = vec4(color.rgb * color.aaa, color.a);", args.outputColor.c_str());
}

}  // namespace vexa
