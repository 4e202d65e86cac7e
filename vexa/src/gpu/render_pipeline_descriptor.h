#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/gpu/gpu_resource.h"

namespace vexa {

enum class CompareFunction : uint32_t {
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always
};
enum class StencilOperation : uint32_t {
  Keep,
  Zero,
  Replace,
  Invert,
  IncrementClamp,
  DecrementClamp,
  IncrementWrap,
  DecrementWrap
};
enum class BlendFactor : uint32_t {
  Zero,
  One,
  Src,
  OneMinusSrc,
  Dst,
  OneMinusDst,
  SrcAlpha,
  OneMinusSrcAlpha,
  DstAlpha,
  OneMinusDstAlpha,
  Src1,
  OneMinusSrc1,
  Src1Alpha,
  OneMinusSrc1Alpha
};
enum class BlendOperation : uint32_t { Add, Subtract, ReverseSubtract, Min, Max };
enum class CullMode : uint32_t { None, Front, Back };
enum class FrontFace : uint32_t { CW, CCW };
enum class VertexStepMode : uint32_t { Vertex, Instance };
enum class VertexFormat : uint32_t {
  Float,
  Float2,
  Float3,
  Float4,
  Half,
  Half2,
  Half3,
  Half4,
  Int,
  Int2,
  Int3,
  Int4,
  UByteNormalized,
  UByte2Normalized,
  UByte3Normalized,
  UByte4Normalized
};

namespace ColorWriteMask {
constexpr uint32_t RED = 1;
constexpr uint32_t GREEN = 2;
constexpr uint32_t BLUE = 4;
constexpr uint32_t ALPHA = 8;
constexpr uint32_t All = 15;
}  // namespace ColorWriteMask

// Byte size of one attribute of the format; 0 outside the table.
size_t VertexFormatSize(VertexFormat format);

struct Attribute {
  std::string name;
  VertexFormat format = VertexFormat::Float2;
};

struct VertexBufferLayout {
  VertexBufferLayout() = default;
  // A stride of 0 becomes the sum of the attribute sizes.
  explicit VertexBufferLayout(std::vector<Attribute> attributes,
                              VertexStepMode stepMode = VertexStepMode::Vertex, uint64_t stride = 0);
  VertexBufferLayout(uint64_t stride, VertexStepMode stepMode, std::vector<Attribute> attributes)
      : stride(stride), stepMode(stepMode), attributes(std::move(attributes)) {}

  uint64_t stride = 0;
  VertexStepMode stepMode = VertexStepMode::Vertex;
  std::vector<Attribute> attributes;
};

struct PipelineColorAttachment {
  PixelFormat format = PixelFormat::RGBA_8888;
  bool blendEnable = false;
  BlendFactor srcColorFactor = BlendFactor::One;
  BlendFactor dstColorFactor = BlendFactor::Zero;
  BlendOperation colorOp = BlendOperation::Add;
  BlendFactor srcAlphaFactor = BlendFactor::One;
  BlendFactor dstAlphaFactor = BlendFactor::Zero;
  BlendOperation alphaOp = BlendOperation::Add;
  uint32_t colorWriteMask = ColorWriteMask::All;
};

struct BindingEntry {
  std::string name;
  uint32_t binding = 0;
  uint32_t visibility = 0;
};

struct StencilFaceState {
  CompareFunction compare = CompareFunction::Always;
  StencilOperation depthFailOp = StencilOperation::Keep;
  StencilOperation failOp = StencilOperation::Keep;
  StencilOperation passOp = StencilOperation::Keep;

  bool isDefault() const {
    return compare == CompareFunction::Always && depthFailOp == StencilOperation::Keep &&
           failOp == StencilOperation::Keep && passOp == StencilOperation::Keep;
  }
};

struct DepthStencilDescriptor {
  CompareFunction depthCompare = CompareFunction::Always;
  bool depthWriteEnabled = false;
  StencilFaceState stencilBack;
  StencilFaceState stencilFront;
  uint32_t stencilReadMask = 0xFFFFFFFF;
  uint32_t stencilWriteMask = 0xFFFFFFFF;
};

struct PrimitiveDescriptor {
  CullMode cullMode = CullMode::None;
  FrontFace frontFace = FrontFace::CCW;
};

struct MultisampleDescriptor {
  int count = 1;
  uint32_t mask = 0xFFFFFFFF;
  bool alphaToCoverageEnabled = false;
};

struct VertexStage {
  std::shared_ptr<ShaderModule> module;
  std::string entryPoint = "main";
  std::vector<VertexBufferLayout> bufferLayouts;
};

struct FragmentStage {
  std::shared_ptr<ShaderModule> module;
  std::string entryPoint = "main";
  std::vector<PipelineColorAttachment> colorAttachments;
};

struct RenderPipelineDescriptor {
  VertexStage vertex;
  FragmentStage fragment;
  std::vector<BindingEntry> uniformBlocks;
  std::vector<BindingEntry> textureSamplers;
  DepthStencilDescriptor depthStencil;
  PrimitiveDescriptor primitive;
  MultisampleDescriptor multisample;
};

}  // namespace vexa
