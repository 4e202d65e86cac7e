#pragma once

#include <string>
#include <vector>

#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/shader_var.h"

namespace vexa {

class GeometryProcessor;
class ProgramBuilder;

// A value passed from the vertex to the fragment shader under one (mangled) name.
struct Varying {
  SLType type = SLType::Void;
  std::string name;
  bool isFlat = false;
};

// Collects the vertex attributes and varyings of a program and declares them in both stages.
class VaryingHandler {
 public:
  explicit VaryingHandler(ProgramBuilder* programBuilder) : programBuilder_(programBuilder) {}
  virtual ~VaryingHandler() = default;

  Varying addVarying(const std::string& name, SLType type, bool isFlat = false);
  // Declares every vertex, then every instance attribute of the processor as a vertex input.
  void emitAttributes(const GeometryProcessor& geometryProcessor);
  void addAttribute(const ShaderVar& var);
  void finalize();
  void getDeclarations(std::string* inputs, std::string* outputs, ShaderStage stage) const;

  const std::vector<ShaderVar>& vertexInputs() const { return vertexInputs_; }

 private:
  std::vector<Varying> varyings_;
  std::vector<ShaderVar> vertexInputs_;
  std::vector<ShaderVar> vertexOutputs_;
  std::vector<ShaderVar> fragInputs_;
  ProgramBuilder* programBuilder_ = nullptr;
};

}  // namespace vexa
