#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/shader.h"

namespace vexa {

// The lattice of the SVG 1.1 feTurbulence reference noise: a seeded permutation and four channels
// of unit gradients (each component stored as round((g + 1) * 32767.5)), with the stitch record.
struct PerlinNoisePaintingData {
  static constexpr int kBlockSize = 256;

  PerlinNoisePaintingData(float baseFrequencyX, float baseFrequencyY)
      : baseFrequency{baseFrequencyX, baseFrequencyY} {}

  // Fills the tables from the seed.
  void init(float seed);
  // Adjusts the frequencies so a whole number of periods fits the tile and records its size.
  void stitch(float tileWidth, float tileHeight);
  // The generator of the reference (Park and Miller's minimal standard, Schrage's method).
  int32_t random();

  uint8_t latticeSelector[kBlockSize] = {};
  uint16_t noise[4][kBlockSize][2] = {};
  float baseFrequency[2] = {};
  int32_t stitchData[4] = {};  // width, wrapX, height, wrapY
  int32_t seed = 0;
};

// The feTurbulence patterns: fractal noise (type 0) and turbulence (type 1).
class PerlinNoiseShader final : public Shader {
 public:
  static constexpr int32_t kType = 6;

  // Null for a non-finite or non-positive frequency, a non-finite seed or no octave. Octaves are
  // capped at 255; a tile size with both sides above 0 stitches.
  static std::shared_ptr<Shader> MakeFractalNoise(float baseFrequencyX, float baseFrequencyY, int numOctaves,
                                                  float seed, const int32_t* tileSize = nullptr);
  static std::shared_ptr<Shader> MakeTurbulence(float baseFrequencyX, float baseFrequencyY, int numOctaves,
                                                float seed, const int32_t* tileSize = nullptr);

  PerlinNoiseShader(int32_t noiseType, float baseFrequencyX, float baseFrequencyY, int numOctaves, float seed,
                    const int32_t* tileSize);

  int32_t type() const override { return kType; }
  bool isEqual(const Shader& other) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;
  // The painting data the GPU evaluation reads, built afresh for each draw.
  std::unique_ptr<PerlinNoisePaintingData> makePaintingData() const;
  int32_t noiseType() const { return noiseType_; }
  int numOctaves() const { return numOctaves_; }
  bool stitchTiles() const { return stitchTiles_; }

 private:
  int32_t noiseType_ = 0;
  float baseFrequency_[2] = {};
  int numOctaves_ = 1;
  float seed_ = 0;
  int32_t tileSize_[2] = {};
  bool stitchTiles_ = false;
};

}  // namespace vexa
