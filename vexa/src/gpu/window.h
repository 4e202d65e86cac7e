#pragma once

#include <memory>
#include <mutex>

#include "vexa/src/gpu/render_target_source.h"

namespace vexa {

class Device;

// A drawing destination that owns the device its surfaces draw with.
class Window : public RenderTargetSource {
 public:
  // The window's device (possibly null), shared.
  std::shared_ptr<Device> getDevice();

 protected:
  explicit Window(std::shared_ptr<Device> device) : device_(std::move(device)) {}
  // Replaces the device, for windows that make theirs late.
  void setDevice(std::shared_ptr<Device> device);

 private:
  std::mutex locker_;
  std::shared_ptr<Device> device_;
};

}  // namespace vexa
