#include "vexa/tests/gpu_test_device.h"

namespace vexa {

std::shared_ptr<GLDevice> TestDevice() {
  static std::shared_ptr<GLDevice> device = GLDevice::Make();
  return device;
}

}  // namespace vexa
