#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "interaction/src/event_center.h"
#include "interaction/src/platform_cef_event_handler.h"
#include "interaction/src/pointer_event_manager.h"

namespace interaction {

// The client platform a user agent names.
enum class Platform : uint8_t { Unknown = 0, Windows = 1, Mac = 2, Android = 3, IOS = 4 };

Platform detectPlatform(const std::string& userAgent);

// The process-wide entry of input into the engine: the event bus, the platform event handler
// through which page events arrive, and the pointer manager on the bus. Members are empty until
// initialize; a second initialize replaces the bus, so subscriptions on the old one go quiet.
class Shell : public std::enable_shared_from_this<Shell> {
 public:
  // Made on the first call (thread-safe); released at process exit.
  static std::shared_ptr<Shell>& instance();

  // Renderer main thread, once per engine construction.
  void initialize(std::shared_ptr<PlatformCefEventHandler> handler);
  void setEventsEnabled(bool enabled);

  std::shared_ptr<EventCenter> eventCenter() const { return eventCenter_; }
  std::shared_ptr<PlatformCefEventHandler> platformHandler() const { return platformHandler_; }
  std::shared_ptr<PointerEventManager> pointerManager() const { return pointerManager_; }

  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

 private:
  Shell() = default;

  std::shared_ptr<EventCenter> eventCenter_;
  std::shared_ptr<PlatformCefEventHandler> platformHandler_;
  std::shared_ptr<PointerEventManager> pointerManager_;
};

}  // namespace interaction
