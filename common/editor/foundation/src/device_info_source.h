#pragma once

#include <memory>

#include "foundation/src/device_scores.h"

namespace foundation {

// Where the engine learns what the machine is. Stands in for the platform-information service's
// device query; that service can implement this interface and be installed in its place.
class DeviceInfoSource {
 public:
  virtual ~DeviceInfoSource() = default;
  virtual DeviceInfo deviceInfo() const = 0;
};

// Linux: logical processors from sysconf, memory from /proc/meminfo, the adapter from the
// OpenGL ES vendor and renderer strings of a surfaceless EGL context. Kind is the desktop kind.
class LinuxDeviceInfoSource : public DeviceInfoSource {
 public:
  DeviceInfo deviceInfo() const override;
};

// The vendor name the scores expect for an OpenGL vendor and renderer string pair: "NVIDIA",
// "AMD", "Intel" or "Unknown".
std::string adapterVendorName(std::string_view glVendor, std::string_view glRenderer);

// The process-wide source: a LinuxDeviceInfoSource unless another one was installed. Safe from
// any thread.
std::shared_ptr<const DeviceInfoSource> deviceInfoSource();
void setDeviceInfoSource(std::shared_ptr<const DeviceInfoSource> source);

}  // namespace foundation
