#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/src/trigger.h"

namespace foundation {

// Callbacks handed to a sub-manager; their use is the sub-manager's business.
using ResourceCallback = std::function<void()>;

// Handles the load reports of one resource kind.
class ResourceSubManager {
 public:
  virtual ~ResourceSubManager() = default;
  // Returns whether the data was accepted. `bytes` is valid only during the call.
  virtual bool onLoadSuccess(const std::string& name, uint32_t flags, const uint8_t* bytes,
                             uint64_t size) = 0;
  virtual void onLoadFailure(const std::string& name) = 0;
  virtual void onResourceMissing(const std::string& name) = 0;
  virtual void registerLoaderCallback(const std::string& name, ResourceCallback callback) = 0;
  virtual void registerBufferCallback(const std::string& name, ResourceCallback callback) = 0;
};

// Told of every registration (name, kind).
class ResourceRegistrationListener {
 public:
  virtual ~ResourceRegistrationListener() = default;
  virtual std::string name() const = 0;
  virtual void onResourceRegistered(const std::string& resourceName, uint8_t kind) = 0;
};

// Registry between the modules that need external resources and the bridge that reports their
// loads: routes each report to the sub-manager of the resource's kind and counts names still
// waiting for a report. Thread-safe; the mutex guards the three containers only and is never
// held while a sub-manager or listener runs, so they may call back in.
class ResourceCollection {
 public:
  // Kind 0 means no kind.
  void setFlag(const std::string& name, uint8_t kind);
  void registerResourceLoaderCallback(const std::string& name, uint8_t kind, ResourceCallback callback);
  void registerResourceBufferCallback(const std::string& name, uint8_t kind, ResourceCallback callback);
  bool notifyLoadSuccess(const std::string& name, uint32_t flags, const uint8_t* bytes, uint64_t size);
  void notifyLoadFailure(const std::string& name);
  void notifyResourceMissing(const std::string& name);
  void clearPending(const std::string& name);
  size_t pendingCount() const;
  std::shared_ptr<ResourceSubManager> findSubManager(const std::string& name) const;

  // A kind has at most one sub-manager; setting one replaces the previous, null removes it.
  void setSubManager(uint8_t kind, std::shared_ptr<ResourceSubManager> subManager);

  // Told of every setFlag, on the thread that calls it; listeners may be managed from any thread.
  Trigger<ResourceRegistrationListener>& registrationTrigger() { return registrationTrigger_; }

 private:
  std::shared_ptr<ResourceSubManager> subManagerOfKind(uint8_t kind) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, uint8_t> kinds_;
  std::unordered_set<std::string> pending_;
  std::unordered_map<uint8_t, std::shared_ptr<ResourceSubManager>> subManagers_;
  Trigger<ResourceRegistrationListener> registrationTrigger_{"ResourceRegistrationTrigger"};
};

}  // namespace foundation
