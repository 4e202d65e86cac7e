#include "interaction/src/shell.h"

#include <algorithm>
#include <cctype>

namespace interaction {
namespace {

bool contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

Platform detectPlatform(const std::string& userAgent) {
  std::string lower = userAgent;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (contains(lower, "windows nt") || contains(lower, "win64")) return Platform::Windows;
  if (contains(lower, "macintosh") || contains(lower, "mac os x"))
    return contains(lower, "ipad") || contains(lower, "iphone") ? Platform::IOS : Platform::Mac;
  if (contains(lower, "android")) return Platform::Android;
  if (contains(lower, "iphone") || contains(lower, "ipad")) return Platform::IOS;
  return Platform::Unknown;
}

std::shared_ptr<Shell>& Shell::instance() {
  static std::shared_ptr<Shell> shell(new Shell());
  return shell;
}

void Shell::initialize(std::shared_ptr<PlatformCefEventHandler> handler) {
  eventCenter_ = std::make_shared<EventCenter>();
  platformHandler_ = std::move(handler);
  if (platformHandler_) platformHandler_->attach(eventCenter_);
  // No gesture layer consumes the pointer manager's records yet.
  pointerManager_ = std::make_shared<PointerEventManager>(PointerEventManager::GestureSink());
  pointerManager_->Init(eventCenter_);
}

void Shell::setEventsEnabled(bool enabled) {
  if (eventCenter_) eventCenter_->setEnabled(enabled);
}

}  // namespace interaction
