#include "dataproc/src/tree/thread_contract.h"

#include <unistd.h>

#include <mutex>
#include <unordered_set>

#include "absl/log/log.h"
#include "dataproc/src/tree/tree_rw_lock.h"

namespace dataproc {
namespace {

thread_local int tNotifyDepth = 0;

struct ReportedNames {
  std::mutex mutex;
  std::unordered_set<const char*> names;
};

ReportedNames& reportedNames() {
  static ReportedNames names;
  return names;
}

}  // namespace

int32_t current_thread_id() {
  thread_local int32_t id = int32_t(gettid());
  return id;
}

void ThreadContract::check(const char* operation) const {
  if (owner_ == 0 || current_thread_id() == owner_ || TreeLock::isEnabled()) return;
  report(operation);
}

void ThreadContract::checkNotNotifying(const char* operation) {
  if (tNotifyDepth != 0) report(operation);
}

void ThreadContract::report(const char* operation) {
  ReportedNames& reported = reportedNames();
  std::lock_guard lock(reported.mutex);
  if (reported.names.insert(operation).second) {
    LOG(WARNING) << "thread contract violated at " << operation;
  }
}

bool ThreadContract::lockingRequired() {
  return false;
}

NotifyScope::NotifyScope() {
  ++tNotifyDepth;
}
NotifyScope::~NotifyScope() {
  --tNotifyDepth;
}
int NotifyScope::depth() {
  return tNotifyDepth;
}

}  // namespace dataproc
