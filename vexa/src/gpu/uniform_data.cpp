#include "vexa/src/gpu/uniform_data.h"

#include <cstring>

#include "vexa/src/core/print_error.h"

namespace vexa {

static size_t RoundUp(size_t value, size_t alignment) {
  return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

UniformData::UniformData(std::vector<UniformEntry> uniforms) : uniforms_(std::move(uniforms)) {
  size_t offset = 0;
  for (const auto& uniform : uniforms_) {
    const size_t alignment = UniformFormatAlignment(uniform.format);
    const size_t size = UniformFormatSize(uniform.format) * uniform.count;
    const size_t start = RoundUp(offset, alignment);
    fields_[uniform.name] = {uniform.name, uniform.format, start, size, alignment};
    offset = start + size;
  }
  size_ = RoundUp(offset, 16);
}

const UniformData::Field* UniformData::findField(const std::string& mangledName) const {
  auto result = fields_.find(mangledName);
  return result == fields_.end() ? nullptr : &result->second;
}

void UniformData::onSetData(const std::string& name, const void* data, size_t byteCount) {
  const auto* field = findField(name + nameSuffix_);
  if (field == nullptr) {
    PrintError("UniformData::onSetData() uniform '%s' not found!", name.c_str());
    return;
  }
  if (buffer_ == nullptr) return;
  std::memcpy(buffer_ + field->offset, data, byteCount);
}

}  // namespace vexa
