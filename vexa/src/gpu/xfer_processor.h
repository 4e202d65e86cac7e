#pragma once

#include <string>

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/gpu/processor.h"
#include "vexa/src/gpu/uniform_handler.h"

namespace vexa {

class Context;
class FragmentShaderBuilder;
class TextureView;
class UniformData;

// The last stage of a program: combines the colour and coverage into the output colour.
class XferProcessor : public Processor {
 public:
  struct EmitArgs {
    FragmentShaderBuilder* fragBuilder;
    UniformHandler* uniformHandler;
    std::string inputColor;
    std::string inputCoverage;
    std::string outputColor;
    SamplerHandle dstTextureSamplerHandle = -1;
  };

  virtual void computeProcessorKey(Context* context, BytesKey* key) const { key->write(classID()); }
  // The copy of the destination the shader reads; null when there is none.
  virtual const TextureView* dstTextureView() const { return nullptr; }
  virtual void emitCode(const EmitArgs& args) const = 0;
  virtual void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const = 0;

 protected:
  explicit XferProcessor(uint32_t classID) : Processor(classID) {}
};

// The xfer processor of draws that bring none: output = colour * coverage.
class EmptyXferProcessor final : public XferProcessor {
 public:
  // One process-wide instance, never freed.
  static const EmptyXferProcessor* GetInstance();

  std::string name() const override { return "EmptyXferProcessor"; }
  void emitCode(const EmitArgs& args) const override;
  void setData(UniformData*, UniformData*) const override {}

 private:
  EmptyXferProcessor() : XferProcessor(ProcessorClassID<EmptyXferProcessor>()) {}
};

}  // namespace vexa
