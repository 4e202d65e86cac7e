#pragma once

#include <cstdint>
#include <memory>

namespace vexa {

class Device;
class GPU;
class ResourceCache;

// The drawing context of a locked device: everything recorded for the GPU goes through it.
// Used only on the thread that holds the device lock.
class Context {
 public:
  Context(Device* device, GPU* gpu);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Device* device() const { return device_; }
  GPU* gpu() const { return gpu_; }
  uint32_t uniqueID() const { return uniqueID_; }
  ResourceCache* resourceCache() const { return resourceCache_.get(); }

 private:
  Device* device_ = nullptr;
  GPU* gpu_ = nullptr;
  uint32_t uniqueID_ = 0;
  std::unique_ptr<ResourceCache> resourceCache_;
};

}  // namespace vexa
