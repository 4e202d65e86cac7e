#include "vexa/src/gpu/shader_var.h"

namespace vexa {

size_t UniformFormatSize(UniformFormat format) {
  static constexpr size_t kSizes[] = {4, 8, 12, 16, 32, 48, 64, 4, 8, 12, 16, 4, 4, 4};
  const auto index = static_cast<size_t>(format);
  return index < sizeof(kSizes) / sizeof(kSizes[0]) ? kSizes[index] : 0;
}

size_t UniformFormatAlignment(UniformFormat format) {
  static constexpr size_t kAlignments[] = {4, 8, 16, 16, 16, 16, 16, 4, 8, 16, 16, 4, 4, 4};
  const auto index = static_cast<size_t>(format);
  return index < sizeof(kAlignments) / sizeof(kAlignments[0]) ? kAlignments[index] : 0;
}

const char* SLTypeName(SLType type) {
  static constexpr const char* kNames[] = {
      "void",         "float", "vec2", "vec3", "vec4",  "mat2",  "mat3",  "mat4",      "float",
      "vec2",         "vec3",  "vec4", "int",  "ivec2", "ivec3", "ivec4", "sampler2D", "samplerExternalOES",
      "sampler2DRect"};
  const auto index = static_cast<size_t>(type);
  return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : "";
}

const char* SLTypePrecision(SLType type) {
  switch (type) {
    case SLType::Half:
    case SLType::Half2:
    case SLType::Half3:
    case SLType::Half4:
      return "mediump";
    case SLType::Void:
    case SLType::Texture2DSampler:
    case SLType::TextureExternalSampler:
    case SLType::Texture2DRectSampler:
      return "";
    default:
      return static_cast<uint32_t>(type) <= static_cast<uint32_t>(SLType::Texture2DRectSampler) ? "highp"
                                                                                                : "";
  }
}

ShaderVar::ShaderVar(const Attribute& attribute) : name(attribute.name), modifier(TypeModifier::Attribute) {
  const auto format = static_cast<uint32_t>(attribute.format);
  if (format <= static_cast<uint32_t>(VertexFormat::Float4)) {
    type = static_cast<SLType>(static_cast<uint32_t>(SLType::Float) + format);
  } else if (format <= static_cast<uint32_t>(VertexFormat::Half4)) {
    type = static_cast<SLType>(static_cast<uint32_t>(SLType::Half) + format -
                               static_cast<uint32_t>(VertexFormat::Half));
  } else if (format <= static_cast<uint32_t>(VertexFormat::Int4)) {
    type = static_cast<SLType>(static_cast<uint32_t>(SLType::Int) + format -
                               static_cast<uint32_t>(VertexFormat::Int));
  } else if (format <= static_cast<uint32_t>(VertexFormat::UByte4Normalized)) {
    type = static_cast<SLType>(static_cast<uint32_t>(SLType::Float) + format -
                               static_cast<uint32_t>(VertexFormat::UByteNormalized));
  }
}

ShaderVar::ShaderVar(const UniformEntry& uniform) : name(uniform.name), modifier(TypeModifier::Uniform) {
  const auto format = static_cast<uint32_t>(uniform.format);
  if (format <= static_cast<uint32_t>(UniformFormat::Float4x4)) {
    type = static_cast<SLType>(static_cast<uint32_t>(SLType::Float) + format);
  } else if (format <= static_cast<uint32_t>(UniformFormat::Int4)) {
    type = static_cast<SLType>(static_cast<uint32_t>(SLType::Int) + format -
                               static_cast<uint32_t>(UniformFormat::Int));
  } else if (format <= static_cast<uint32_t>(UniformFormat::Texture2DRectSampler)) {
    type = static_cast<SLType>(static_cast<uint32_t>(SLType::Texture2DSampler) + format -
                               static_cast<uint32_t>(UniformFormat::Texture2DSampler));
  }
}

}  // namespace vexa
