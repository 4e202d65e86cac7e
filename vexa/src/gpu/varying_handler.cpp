#include "vexa/src/gpu/varying_handler.h"

#include "vexa/src/gpu/geometry_processor.h"
#include "vexa/src/gpu/program_builder.h"

namespace vexa {

Varying VaryingHandler::addVarying(const std::string& name, SLType type, bool isFlat) {
  Varying varying{type, programBuilder_->nameVariable(name), isFlat};
  varyings_.push_back(varying);
  return varying;
}

void VaryingHandler::emitAttributes(const GeometryProcessor& geometryProcessor) {
  for (const auto& attribute : geometryProcessor.vertexAttributes()) addAttribute(ShaderVar(attribute));
  for (const auto& attribute : geometryProcessor.instanceAttributes()) addAttribute(ShaderVar(attribute));
}

void VaryingHandler::addAttribute(const ShaderVar& var) {
  for (const auto& input : vertexInputs_) {
    if (input.name == var.name) return;
  }
  vertexInputs_.push_back(var);
}

void VaryingHandler::finalize() {
  for (const auto& varying : varyings_) {
    const auto modifier = varying.isFlat ? TypeModifier::FlatVarying : TypeModifier::Varying;
    vertexOutputs_.emplace_back(varying.name, varying.type, modifier);
    fragInputs_.emplace_back(varying.name, varying.type, modifier);
  }
}

void VaryingHandler::getDeclarations(std::string* inputs, std::string* outputs, ShaderStage stage) const {
  auto append = [&](std::string* text, const std::vector<ShaderVar>& vars) {
    for (const auto& var : vars) {
      *text += programBuilder_->getShaderVarDeclarations(var, stage);
      *text += ";\n";
    }
  };
  if (stage == ShaderStage::Vertex) {
    append(inputs, vertexInputs_);
    append(outputs, vertexOutputs_);
  } else {
    append(inputs, fragInputs_);
  }
}

}  // namespace vexa
