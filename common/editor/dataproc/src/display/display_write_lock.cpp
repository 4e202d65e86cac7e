#include "dataproc/src/display/display_write_lock.h"

#include <atomic>

#include "absl/log/log.h"

namespace dataproc {
namespace {
std::atomic<bool> gWarned{false};
}  // namespace

DisplayWriteLock::DisplayWriteLock() {
  if (TreeLock::isEnabled() && TreeLock::readDepth() > 0) {
    if (!gWarned.exchange(true)) {
      LOG(WARNING) << "display overlay written while holding TreeReadLock; write lock skipped";
    }
    return;
  }
  writeLock_.emplace();
}

}  // namespace dataproc
