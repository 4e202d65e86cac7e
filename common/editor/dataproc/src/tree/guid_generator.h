#pragma once

#include <atomic>
#include <cstdint>

#include "entity/src/utils/node_id.h"
#include "schema_gen/schema.h"

namespace dataproc {

// A one-byte spin lock: acquired by compare-and-swap from 0 to 1 until it succeeds.
class SpinLock {
 public:
  void lock() {
    uint8_t expected = 0;
    while (!state_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
  }
  void unlock() { state_.exchange(0, std::memory_order_release); }

 private:
  std::atomic<uint8_t> state_{0};
};

// Holds the collaboration session id.
class SessionIdHolder {
 public:
  virtual ~SessionIdHolder() = default;
  // The current session id, read without the lock.
  uint32_t sessionID() const { return sessionId_.load(std::memory_order_relaxed); }

 protected:
  SpinLock lock_;
  std::atomic<uint32_t> sessionId_{1};
};

// Hands out the GUIDs of nodes the local user creates: the session id with a local number that
// counts up within the session. A new generator starts at (1, 1).
class BaseGUIDGenerator : public SessionIdHolder {
 protected:
  Schema::GUID generate();
  // A session id of 0 is ignored; a different id replaces the current one and restarts the count.
  void updateSessionID(uint32_t sessionId);

 private:
  uint32_t counter_ = 0;
};

class GUIDGenerator : public BaseGUIDGenerator {
 public:
  Schema::GUID generateGUID() { return generate(); }
  // The plain node id of a new GUID.
  entity::NodeIdPtr generateNodeId() {
    return entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(generate(), nullptr));
  }
  void onSessionChanged(uint32_t sessionId) { updateSessionID(sessionId); }
};

}  // namespace dataproc
