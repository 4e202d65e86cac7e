#include "vexa/src/core/perlin_noise_shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/perlin_noise_fragment_processor.h"

namespace vexa {
namespace {

constexpr int32_t kRandMaximum = 2147483647;
constexpr int32_t kRandAmplitude = 16807;
constexpr int32_t kRandQ = 127773;
constexpr int32_t kRandR = 2836;
constexpr int32_t kMaxStitch = 2147483647 - 4096;

std::shared_ptr<Shader> MakeNoise(int32_t type, float fx, float fy, int numOctaves, float seed,
                                  const int32_t* tileSize) {
  if (!std::isfinite(fx) || !std::isfinite(fy) || !std::isfinite(seed)) return nullptr;
  if (numOctaves <= 0 || fx <= 0 || fy <= 0) return nullptr;
  return std::make_shared<PerlinNoiseShader>(type, fx, fy, numOctaves, seed, tileSize);
}

int32_t StitchSize(double value) {
  return static_cast<int32_t>(std::min(std::round(value), static_cast<double>(kMaxStitch)));
}

}  // namespace

int32_t PerlinNoisePaintingData::random() {
  seed = kRandAmplitude * (seed % kRandQ) - kRandR * (seed / kRandQ);
  if (seed <= 0) seed += kRandMaximum;
  return seed;
}

void PerlinNoisePaintingData::init(float s) {
  // A finite seed outside the int32 range (an SVG seed="1e20") is clamped before truncating.
  const double clamped = std::clamp(static_cast<double>(s), -2147483648.0, 2147483647.0);
  int64_t value = static_cast<int64_t>(clamped);
  if (value <= 0) value = -(value % (kRandMaximum - 1)) + 1;
  seed = static_cast<int32_t>(std::min<int64_t>(value, kRandMaximum - 1));
  for (int channel = 0; channel < 4; ++channel) {
    for (int i = 0; i < kBlockSize; ++i) {
      latticeSelector[i] = static_cast<uint8_t>(i);
      noise[channel][i][0] = static_cast<uint16_t>(random() % (kBlockSize * 2));
      noise[channel][i][1] = static_cast<uint16_t>(random() % (kBlockSize * 2));
    }
  }
  for (int i = kBlockSize - 1; i > 0; --i) {
    const int j = random() % kBlockSize;
    std::swap(latticeSelector[i], latticeSelector[j]);
  }
  uint16_t copy[4][kBlockSize][2];
  std::memcpy(copy, noise, sizeof(noise));
  for (int channel = 0; channel < 4; ++channel) {
    for (int i = 0; i < kBlockSize; ++i) {
      const int from = latticeSelector[i];
      noise[channel][i][0] = copy[channel][from][0];
      noise[channel][i][1] = copy[channel][from][1];
    }
  }
  for (int channel = 0; channel < 4; ++channel) {
    for (int i = 0; i < kBlockSize; ++i) {
      const float gx = (static_cast<float>(noise[channel][i][0]) - kBlockSize) / kBlockSize;
      const float gy = (static_cast<float>(noise[channel][i][1]) - kBlockSize) / kBlockSize;
      float length = std::sqrt(gx * gx + gy * gy);
      if (length == 0) length = 1;
      noise[channel][i][0] = static_cast<uint16_t>(std::lround((gx / length + 1) * 32767.5f));
      noise[channel][i][1] = static_cast<uint16_t>(std::lround((gy / length + 1) * 32767.5f));
    }
  }
}

void PerlinNoisePaintingData::stitch(float tileWidth, float tileHeight) {
  auto adjust = [](float f, float tile) {
    if (f == 0) return f;
    const float lo = std::floor(tile * f) / tile;
    const float hi = std::ceil(tile * f) / tile;
    return lo != 0 && f / lo < hi / f ? lo : hi;
  };
  baseFrequency[0] = adjust(baseFrequency[0], tileWidth);
  baseFrequency[1] = adjust(baseFrequency[1], tileHeight);
  stitchData[0] = StitchSize(static_cast<double>(tileWidth) * baseFrequency[0]);
  stitchData[1] = stitchData[0] + 4096;
  stitchData[2] = StitchSize(static_cast<double>(tileHeight) * baseFrequency[1]);
  stitchData[3] = stitchData[2] + 4096;
}

std::shared_ptr<Shader> PerlinNoiseShader::MakeFractalNoise(float baseFrequencyX, float baseFrequencyY,
                                                            int numOctaves, float seed,
                                                            const int32_t* tileSize) {
  return MakeNoise(0, baseFrequencyX, baseFrequencyY, numOctaves, seed, tileSize);
}

std::shared_ptr<Shader> PerlinNoiseShader::MakeTurbulence(float baseFrequencyX, float baseFrequencyY,
                                                          int numOctaves, float seed,
                                                          const int32_t* tileSize) {
  return MakeNoise(1, baseFrequencyX, baseFrequencyY, numOctaves, seed, tileSize);
}

std::shared_ptr<Shader> Shader::MakeFractalNoise(float baseFrequencyX, float baseFrequencyY, int numOctaves,
                                                 float seed, const int32_t* tileSize) {
  return PerlinNoiseShader::MakeFractalNoise(baseFrequencyX, baseFrequencyY, numOctaves, seed, tileSize);
}

std::shared_ptr<Shader> Shader::MakeTurbulence(float baseFrequencyX, float baseFrequencyY, int numOctaves,
                                               float seed, const int32_t* tileSize) {
  return PerlinNoiseShader::MakeTurbulence(baseFrequencyX, baseFrequencyY, numOctaves, seed, tileSize);
}

PerlinNoiseShader::PerlinNoiseShader(int32_t noiseType, float baseFrequencyX, float baseFrequencyY,
                                     int numOctaves, float seed, const int32_t* tileSize)
    : noiseType_(noiseType),
      baseFrequency_{baseFrequencyX, baseFrequencyY},
      numOctaves_(std::min(numOctaves, 255)),
      seed_(seed) {
  if (tileSize != nullptr) {
    tileSize_[0] = tileSize[0];
    tileSize_[1] = tileSize[1];
  }
  stitchTiles_ = tileSize_[0] > 0 && tileSize_[1] > 0;
}

bool PerlinNoiseShader::isEqual(const Shader& other) const {
  if (other.type() != kType) return false;
  const auto& o = static_cast<const PerlinNoiseShader&>(other);
  return o.noiseType_ == noiseType_ && o.baseFrequency_[0] == baseFrequency_[0] &&
         o.baseFrequency_[1] == baseFrequency_[1] && o.numOctaves_ == numOctaves_ && o.seed_ == seed_ &&
         o.tileSize_[0] == tileSize_[0] && o.tileSize_[1] == tileSize_[1];
}

std::unique_ptr<PerlinNoisePaintingData> PerlinNoiseShader::makePaintingData() const {
  auto data = std::make_unique<PerlinNoisePaintingData>(baseFrequency_[0], baseFrequency_[1]);
  data->init(seed_);
  if (stitchTiles_) data->stitch(static_cast<float>(tileSize_[0]), static_cast<float>(tileSize_[1]));
  return data;
}

FragmentProcessor* PerlinNoiseShader::asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                                          const std::shared_ptr<ColorSpace>&) const {
  if (args.context == nullptr) return nullptr;
  return PerlinNoiseFragmentProcessor::Make(args.context->drawingAllocator(), args.context, noiseType_,
                                            numOctaves_, stitchTiles_, makePaintingData(), uvMatrix);
}

}  // namespace vexa
