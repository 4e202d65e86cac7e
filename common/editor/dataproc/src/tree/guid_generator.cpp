#include "dataproc/src/tree/guid_generator.h"

#include <mutex>

namespace dataproc {

Schema::GUID BaseGUIDGenerator::generate() {
  std::lock_guard guard(lock_);
  Schema::GUID guid;
  guid.set_sessionNumber(sessionId_.load(std::memory_order_relaxed));
  guid.set_localNumber(++counter_);
  return guid;
}

void BaseGUIDGenerator::updateSessionID(uint32_t sessionId) {
  if (sessionId == 0) return;
  std::lock_guard guard(lock_);
  if (sessionId != sessionId_.load(std::memory_order_relaxed)) {
    sessionId_.store(sessionId, std::memory_order_relaxed);
    counter_ = 0;
  }
}

}  // namespace dataproc
