#pragma once

#include "vexa/src/gpu/gpu_resource.h"

namespace vexa {

// How a processor wants one of its textures sampled: the GPU turns it into a sampler.
struct SamplerState {
  AddressMode wrapModeX = AddressMode::ClampToEdge;
  AddressMode wrapModeY = AddressMode::ClampToEdge;
  FilterMode minFilterMode = FilterMode::Linear;
  FilterMode magFilterMode = FilterMode::Linear;
  MipmapMode mipmapMode = MipmapMode::None;
};

}  // namespace vexa
