#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexa/src/gpu/shader_var.h"

namespace vexa {

// The std140 uniform block of one shader stage of a program. Processors write their values by
// plain name; the current name suffix picks the processor's own field, and the bytes go
// straight into the memory set by setBuffer (a mapped uniform buffer).
class UniformData {
 public:
  struct Field {
    std::string name;
    UniformFormat format = UniformFormat::Float;
    size_t offset = 0;
    size_t size = 0;
    size_t alignment = 0;
  };

  explicit UniformData(std::vector<UniformEntry> uniforms);

  // The block's bytes, a multiple of 16.
  size_t size() const { return size_; }
  const std::vector<UniformEntry>& uniforms() const { return uniforms_; }
  // Null when the name (mangled) is not in the block.
  const Field* findField(const std::string& mangledName) const;

  void setBuffer(void* buffer) { buffer_ = static_cast<uint8_t*>(buffer); }
  void* buffer() const { return buffer_; }
  void setNameSuffix(std::string suffix) { nameSuffix_ = std::move(suffix); }

  template <typename T>
  void setData(const std::string& name, const T& value) {
    onSetData(name, &value, sizeof(T));
  }
  // Copies byteCount bytes to the field name + suffix; reports and drops names it lacks.
  void onSetData(const std::string& name, const void* data, size_t byteCount);

 private:
  uint8_t* buffer_ = nullptr;
  size_t size_ = 0;
  std::vector<UniformEntry> uniforms_;
  std::string nameSuffix_;
  std::unordered_map<std::string, Field> fields_;
};

}  // namespace vexa
