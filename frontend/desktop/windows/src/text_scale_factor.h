#pragma once
// The text size of the accessibility settings (HKCU "Software\Microsoft\Accessibility", value
// "TextScaleFactor", percent) and a monitor that announces each change to a window.

#include <atomic>
#include <optional>
#include <thread>

#include "platform/win/src/registry.h"
#include "platform/win/src/win_types.h"

namespace tovra {

inline constexpr const char* kAccessibilityKeyPath = "Software\\Microsoft\\Accessibility";
inline constexpr const char* kTextScaleFactorValue = "TextScaleFactor";

// The factor, value / 100 clamped to [1, 5]; 1.0 when the key or a REG_DWORD value is missing.
float ReadTextScaleFactor();

// Watches the value on a thread of its own and posts `message` to the window on each change of
// the key's values (several changes between two wakes give one message). The thread waits on an
// inotify descriptor of the key's folder and an eventfd that stop() signals.
class TextScaleMonitor {
 public:
  TextScaleMonitor() = default;
  ~TextScaleMonitor();
  TextScaleMonitor(const TextScaleMonitor&) = delete;
  TextScaleMonitor& operator=(const TextScaleMonitor&) = delete;

  // Starts watching once; returns the current factor in every case.
  float start(HWND window, UINT message);
  // Ends watching and closes the descriptors; harmless when not running. Must not be called on
  // the monitor thread (throws std::system_error, resource_deadlock_would_occur).
  void stop();

 private:
  void run();

  HWND window_ = nullptr;
  UINT message_ = 0;
  std::optional<platform::RegistryKey> key_;
  int stopEvent_ = -1;    // eventfd
  int changeEvent_ = -1;  // inotify descriptor on the key's folder
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace tovra
