// The noise factories take numbers from SVG files (feTurbulence's baseFrequency, numOctaves, seed
// and the filter region as the stitch tile) and from layer styles (the grain's two sizes): any
// float or count must give null or a shader whose painting data holds a permutation, unit
// gradients and stitch sizes in range, never a crash or undefined behaviour.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexa/src/core/blend_shader.h"
#include "vexa/src/core/perlin_noise_shader.h"

namespace {

template <typename T>
T Read(const uint8_t* data, size_t size, size_t* offset) {
  T value{};
  if (*offset + sizeof(T) <= size) {
    std::memcpy(&value, data + *offset, sizeof(T));
    *offset += sizeof(T);
  }
  return value;
}

void CheckPaintingData(const vexa::Shader& shader) {
  const auto& noise = static_cast<const vexa::PerlinNoiseShader&>(shader);
  auto data = noise.makePaintingData();
  bool seen[vexa::PerlinNoisePaintingData::kBlockSize] = {};
  for (uint8_t entry : data->latticeSelector) {
    if (seen[entry]) __builtin_trap();
    seen[entry] = true;
  }
  for (const auto& channel : data->noise) {
    for (const auto& gradient : channel) {
      const double gx = gradient[0] / 32767.5 - 1;
      const double gy = gradient[1] / 32767.5 - 1;
      if (std::fabs(std::hypot(gx, gy) - 1) > 1e-2) __builtin_trap();
    }
  }
  if (noise.stitchTiles()) {
    for (int i = 0; i < 4; i += 2) {
      if (data->stitchData[i] < 0 || data->stitchData[i] > 2147479551) __builtin_trap();
      if (data->stitchData[i + 1] != data->stitchData[i] + 4096) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t offset = 0;
  const uint8_t kind = Read<uint8_t>(data, size, &offset) % 3;
  const float frequencyX = Read<float>(data, size, &offset);
  const float frequencyY = Read<float>(data, size, &offset);
  const int32_t octaves = Read<int32_t>(data, size, &offset);
  const float seed = Read<float>(data, size, &offset);
  const int32_t tile[2] = {Read<int32_t>(data, size, &offset), Read<int32_t>(data, size, &offset)};
  const bool withTile = Read<uint8_t>(data, size, &offset) % 2 == 1;
  std::shared_ptr<vexa::Shader> shader;
  switch (kind) {
    case 0:
      shader =
          vexa::Shader::MakeFractalNoise(frequencyX, frequencyY, octaves, seed, withTile ? tile : nullptr);
      break;
    case 1:
      shader = vexa::Shader::MakeTurbulence(frequencyX, frequencyY, octaves, seed, withTile ? tile : nullptr);
      break;
    default:
      // The grain: its sizes, its seed; a rotation around the fractal noise.
      if (vexa::MakeRotatedNoiseShader(frequencyX, frequencyY, seed) != nullptr) {
        shader = vexa::Shader::MakeFractalNoise(1.0f / (frequencyX * frequencyY),
                                                1.0f / (frequencyX * frequencyY), 3, seed);
        if (shader == nullptr) __builtin_trap();
      }
      break;
  }
  if (shader == nullptr) return 0;
  if (shader->type() != vexa::PerlinNoiseShader::kType) __builtin_trap();
  CheckPaintingData(*shader);
  return 0;
}
