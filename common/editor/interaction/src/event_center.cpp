#include "interaction/src/event_center.h"

#include <atomic>

namespace interaction {
namespace {

std::atomic<uint64_t> gNextSubscriptionId{1};

}  // namespace

void EventCenter::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

uint64_t EventCenter::subscribe(std::string name, const Handler& handler) {
  std::lock_guard lock(mutex_);
  uint64_t id = 0;
  while (id == 0) id = gNextSubscriptionId.fetch_add(1);
  auto& list = handlers_[std::move(name)];
  list.emplace_front(id, handler);
  index_[id] = list.begin();
  return id;
}

void EventCenter::unsubscribe(std::string name, uint64_t id) {
  std::lock_guard lock(mutex_);
  auto position = index_.find(id);
  auto list = handlers_.find(name);
  if (position == index_.end() || list == handlers_.end()) return;
  list->second.erase(position->second);
  index_.erase(position);
}

void EventCenter::publish(const std::shared_ptr<Event>& event) {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    if (!enabled_ || !event) return;
    auto it = handlers_.find(event->name());
    if (it == handlers_.end()) return;
    entries.assign(it->second.begin(), it->second.end());
  }
  for (const Entry& entry : entries)
    if (entry.second(event, entry.first) == EventDispatchBehavior::Stop) break;
}

}  // namespace interaction
