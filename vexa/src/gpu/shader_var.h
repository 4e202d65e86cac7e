#pragma once

#include <cstdint>
#include <string>

#include "vexa/src/gpu/render_pipeline_descriptor.h"

namespace vexa {

// Types of GLSL variables.
enum class SLType : uint32_t {
  Void,
  Float,
  Float2,
  Float3,
  Float4,
  Float2x2,
  Float3x3,
  Float4x4,
  Half,
  Half2,
  Half3,
  Half4,
  Int,
  Int2,
  Int3,
  Int4,
  Texture2DSampler,
  TextureExternalSampler,
  Texture2DRectSampler,
};

// The storage word a variable is declared with ("in", "out", "uniform", ...).
enum class TypeModifier : uint32_t { None, Attribute, Varying, FlatVarying, Uniform, Out, InOut };

// Types of uniforms; each has its std140 size and alignment.
enum class UniformFormat : uint32_t {
  Float,
  Float2,
  Float3,
  Float4,
  Float2x2,
  Float3x3,
  Float4x4,
  Int,
  Int2,
  Int3,
  Int4,
  Texture2DSampler,
  TextureExternalSampler,
  Texture2DRectSampler,
};

// Bytes of one element in a std140 block; 0 outside the enumeration.
size_t UniformFormatSize(UniformFormat format);
size_t UniformFormatAlignment(UniformFormat format);

// A uniform or sampler as the uniform handler records it; name is mangled.
struct UniformEntry {
  std::string name;
  UniformFormat format = UniformFormat::Float;
  uint32_t count = 1;
};

// The GLSL type name ("vec2"); empty outside the enumeration.
const char* SLTypeName(SLType type);
// "highp", "mediump" or "" for the types without precision (void, samplers).
const char* SLTypePrecision(SLType type);

// One name a shader declares outside main().
struct ShaderVar {
  ShaderVar() = default;
  ShaderVar(std::string name, SLType type, TypeModifier modifier = TypeModifier::None)
      : name(std::move(name)), type(type), modifier(modifier) {}
  // A vertex input of the attribute's name and type.
  explicit ShaderVar(const Attribute& attribute);
  // A uniform (or sampler) of the entry's name and type.
  explicit ShaderVar(const UniformEntry& uniform);

  std::string name;
  SLType type = SLType::Void;
  TypeModifier modifier = TypeModifier::None;
};

}  // namespace vexa
