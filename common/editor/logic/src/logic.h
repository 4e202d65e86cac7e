#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/src/context/context_collection.h"
#include "interaction/src/shell.h"

namespace dataproc {
class DataProc;
class NodeTree;
}  // namespace dataproc

namespace logic {

// A value set once per engine: later writes do nothing; readers see Unknown until it is set.
class PlatformHolder {
 public:
  void set(interaction::Platform platform) {
    std::call_once(once_, [&] { value_.store(platform, std::memory_order_release); });
  }
  interaction::Platform get() const { return value_.load(std::memory_order_acquire); }

 private:
  std::once_flag once_;
  std::atomic<interaction::Platform> value_{interaction::Platform::Unknown};
};

// The editor's logic modules for one engine, built from the data-processing module. The modules
// this engine does not have yet stay absent; the tree and the context collection are shared with
// every module that takes them from here.
class Logic {
 public:
  explicit Logic(const std::shared_ptr<dataproc::DataProc>& dataProc, std::shared_ptr<void> extra = nullptr);
  Logic(const Logic&) = delete;
  Logic& operator=(const Logic&) = delete;

  std::shared_ptr<dataproc::NodeTree> tree() const { return tree_; }
  std::shared_ptr<foundation::ContextCollection> contextCollection() const { return contextCollection_; }
  PlatformHolder& platform() { return platform_; }
  const PlatformHolder& platform() const { return platform_; }

 private:
  std::shared_ptr<dataproc::NodeTree> tree_;
  std::shared_ptr<foundation::ContextCollection> contextCollection_;
  std::shared_ptr<void> extra_;
  PlatformHolder platform_;
};

}  // namespace logic
