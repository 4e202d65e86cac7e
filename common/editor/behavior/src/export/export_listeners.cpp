#include "behavior/src/export/export_listeners.h"

#include <algorithm>
#include <cstring>

namespace behavior {

bool DataExportItem::assign(const void* bytes, uint64_t length) {
  std::free(data);
  data = nullptr;
  size = 0;
  if (length == 0) return true;
  data = std::malloc(length);
  if (!data) return false;
  std::memcpy(data, bytes, length);
  size = length;
  return true;
}

void ExportListenerList::addListener(std::shared_ptr<ExportListener> listener) {
  if (!listener) return;
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void ExportListenerList::removeListener(const std::shared_ptr<ExportListener>& listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

std::vector<std::shared_ptr<ExportListener>> ExportListenerList::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listeners_;
}

void ExportListenerList::exportImages(const ExportImageRequests& requests, const ExportImageOptions& options,
                                      const ExportCallback& callback) const {
  if (!callback) return;
  for (const auto& listener : snapshot()) listener->exportImages(requests, options, callback);
}

void ExportListenerList::exportDocuments(const DocumentExportSettings& settings,
                                         const ExportCallback& callback) const {
  if (!callback) return;
  for (const auto& listener : snapshot()) listener->exportDocuments(settings, callback);
}

}  // namespace behavior
