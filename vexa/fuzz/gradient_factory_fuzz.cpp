// Gradient factories take numbers from documents and SVG files: any count of colours and
// positions and any float (NaN, infinities, huge values) must give null, a colour shader or a
// gradient whose description is finite, never a crash or a read past a list.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vexa/src/core/shader.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  float number() {
    float value = 0;
    if (offset_ + sizeof(float) <= size_) {
      std::memcpy(&value, data_ + offset_, sizeof(float));
      offset_ += sizeof(float);
    }
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  const int kind = reader.byte() % 4;
  const size_t colorCount = reader.byte() % 40;
  const size_t positionCount = reader.byte() % 40;
  const vexa::Point a = {reader.number(), reader.number()};
  const vexa::Point b = {reader.number(), reader.number()};
  const float r0 = reader.number();
  const float r1 = reader.number();
  std::vector<vexa::Color> colors;
  for (size_t i = 0; i < colorCount; ++i) {
    colors.push_back({reader.number(), reader.number(), reader.number(), reader.number()});
  }
  std::vector<float> positions;
  for (size_t i = 0; i < positionCount; ++i) positions.push_back(reader.number());
  std::shared_ptr<vexa::Shader> shader;
  switch (kind) {
    case 0:
      shader = vexa::Shader::MakeLinearGradient(a, b, colors, positions);
      break;
    case 1:
      shader = vexa::Shader::MakeRadialGradient(a, r0, colors, positions);
      break;
    case 2:
      shader = vexa::Shader::MakeConicGradient(a, r0, r1, colors, positions);
      break;
    default:
      shader = vexa::Shader::MakeDiamondGradient(a, r0, colors, positions);
      break;
  }
  if (shader == nullptr) return 0;
  vexa::GradientInfo info;
  if (shader->asGradient(&info) == vexa::GradientType::None) return 0;
  // The stops were completed to run from 0 to 1 without going back.
  if (info.colors.size() != info.positions.size() || info.positions.size() < 2) __builtin_trap();
  if (info.positions.front() != 0 || info.positions.back() != 1) __builtin_trap();
  for (size_t i = 1; i < info.positions.size(); ++i) {
    if (!(info.positions[i] >= info.positions[i - 1])) __builtin_trap();
  }
  return 0;
}
