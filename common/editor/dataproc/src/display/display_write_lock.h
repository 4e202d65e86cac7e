#pragma once

#include <optional>

#include "dataproc/src/tree/tree_rw_lock.h"

namespace dataproc {

// Held by writers of the display overlay for the length of a write: a tree write lock, except on
// a thread that already reads the tree while blocking is on (then nothing, with one warning per
// process).
class DisplayWriteLock {
 public:
  DisplayWriteLock();
  ~DisplayWriteLock() = default;
  DisplayWriteLock(const DisplayWriteLock&) = delete;
  DisplayWriteLock& operator=(const DisplayWriteLock&) = delete;

  bool holdsLock() const { return writeLock_.has_value(); }

 private:
  std::optional<TreeWriteLock> writeLock_;
};

}  // namespace dataproc
