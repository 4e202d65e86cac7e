#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vexa {

class Context;
class GPU;

// The root of GPU work: nothing reaches the GPU except through a locked device. lockContext makes
// the device's context current on the calling thread; every non-null lockContext is paired with
// one unlock on the same thread.
class Device : public std::enable_shared_from_this<Device> {
 public:
  virtual ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  uint32_t uniqueID() const { return uniqueID_; }
  bool isContextLost() const { return contextLost_.load(std::memory_order_acquire); }
  // Retires the device: it never locks again.
  void markContextLost() { contextLost_.store(true, std::memory_order_release); }
  GPU* gpu() const { return gpu_.get(); }

  // The context with the device lock held, or null (the lock is then released). A second lock by
  // the thread that holds the device throws std::system_error (resource_deadlock_would_occur).
  Context* lockContext();
  void unlock();

 protected:
  explicit Device(std::unique_ptr<GPU> gpu);

  virtual bool onLockContext() { return true; }
  virtual void onUnlockContext() {}

  // Destroys the context (the device must be usable for that to release GPU objects).
  void destroyContext();

  std::mutex locker_;
  std::unique_ptr<GPU> gpu_;
  std::unique_ptr<Context> context_;

 private:
  std::atomic<bool> contextLost_{false};
  // The thread that holds locker_ through lockContext.
  std::atomic<std::thread::id> owner_{};
  uint32_t uniqueID_ = 0;
  bool contextLocked_ = false;
};

// One process-wide map from a native context handle to the device made for it.
class DeviceRegistry {
 public:
  // The live device of the handle, or null (an entry whose device died is erased).
  static std::shared_ptr<Device> Get(void* nativeHandle);
  // The live device already registered for the handle, else enters device and returns it.
  static std::shared_ptr<Device> Add(void* nativeHandle, std::shared_ptr<Device> device);
  // All live devices in map order.
  static std::vector<std::shared_ptr<Device>> List();
  // Erases the entry of the handle when it points to device.
  static void Remove(void* nativeHandle, const Device* device);
};

}  // namespace vexa
