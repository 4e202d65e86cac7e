#include "vexa/src/gpu/device.h"

#include <system_error>
#include <unordered_map>

#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"

namespace vexa {
namespace {

struct RegistryEntry {
  const Device* device;
  std::weak_ptr<Device> weak;
};

struct PointerHash {
  size_t operator()(void* pointer) const {
    // The handle's eight bytes hashed as one 64-bit value.
    uint64_t value = reinterpret_cast<uintptr_t>(pointer);
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    return static_cast<size_t>(value);
  }
};

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<void*, RegistryEntry, PointerHash>& RegistryMap() {
  static auto* map = new std::unordered_map<void*, RegistryEntry, PointerHash>();
  return *map;
}

}  // namespace

Device::Device(std::unique_ptr<GPU> gpu) : gpu_(std::move(gpu)), uniqueID_(UniqueID::Next()) {}

Device::~Device() {
  context_ = nullptr;
  gpu_ = nullptr;
  std::lock_guard lock(RegistryMutex());
  auto& map = RegistryMap();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->second.device == this) {
      map.erase(it);
      break;
    }
  }
}

Context* Device::lockContext() {
  const auto self = std::this_thread::get_id();
  if (owner_.load(std::memory_order_relaxed) == self) {
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  }
  locker_.lock();
  if (isContextLost()) {
    locker_.unlock();
    return nullptr;
  }
  contextLocked_ = onLockContext();
  if (!contextLocked_) {
    locker_.unlock();
    return nullptr;
  }
  owner_.store(self, std::memory_order_relaxed);
  if (context_ == nullptr) context_ = std::make_unique<Context>(this, gpu_.get());
  return context_.get();
}

void Device::unlock() {
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  if (contextLocked_) {
    contextLocked_ = false;
    onUnlockContext();
  }
  locker_.unlock();
}

void Device::destroyContext() {
  context_ = nullptr;
}

std::shared_ptr<Device> DeviceRegistry::Get(void* nativeHandle) {
  if (nativeHandle == nullptr) return nullptr;
  std::lock_guard lock(RegistryMutex());
  auto& map = RegistryMap();
  auto found = map.find(nativeHandle);
  if (found == map.end()) return nullptr;
  auto device = found->second.weak.lock();
  if (device == nullptr) map.erase(found);
  return device;
}

std::shared_ptr<Device> DeviceRegistry::Add(void* nativeHandle, std::shared_ptr<Device> device) {
  std::lock_guard lock(RegistryMutex());
  auto& map = RegistryMap();
  auto found = map.find(nativeHandle);
  if (found != map.end()) {
    if (auto existing = found->second.weak.lock()) return existing;
  }
  map[nativeHandle] = {device.get(), device};
  return device;
}

std::vector<std::shared_ptr<Device>> DeviceRegistry::List() {
  std::lock_guard lock(RegistryMutex());
  auto& map = RegistryMap();
  std::vector<std::shared_ptr<Device>> devices;
  for (auto it = map.begin(); it != map.end();) {
    if (auto device = it->second.weak.lock()) {
      devices.push_back(std::move(device));
      ++it;
    } else {
      it = map.erase(it);
    }
  }
  return devices;
}

void DeviceRegistry::Remove(void* nativeHandle, const Device* device) {
  std::lock_guard lock(RegistryMutex());
  auto& map = RegistryMap();
  auto found = map.find(nativeHandle);
  if (found != map.end() && found->second.device == device) map.erase(found);
}

}  // namespace vexa
