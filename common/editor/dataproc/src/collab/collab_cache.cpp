#include "dataproc/src/collab/collab_cache.h"

#include "absl/log/log.h"
#include "schema_gen/schema.h"

namespace dataproc {

CollabMessageKey LocalCache::keyOf(const Schema::Message& message) {
  const uint32_t* session = message.sessionID();
  const uint32_t* ack = message.ackID();
  return {session ? *session : 0u, ack ? *ack : 0u};
}

void LocalCache::addMessage(const std::shared_ptr<Schema::Message>& message) {
  if (!message || !message->type() || *message->type() != 1) return;
  CollabMessageKey key = keyOf(*message);
  auto [at, inserted] = messages_.emplace(key, message);
  if (!inserted) {
    LOG(ERROR) << "[LocalCache::addMessage]message already exists, session_id: " << key.first
               << ", ack_id: " << key.second;
    at->second = message;
  }
}

std::shared_ptr<Schema::Message> LocalCache::find(const CollabMessageKey& key) const {
  auto at = messages_.find(key);
  if (at != messages_.end()) return at->second;
  LOG(WARNING) << "message not found: session_id = " << key.first << ", ack_id = " << key.second;
  return nullptr;
}

void LocalCache::confirm(const CollabMessageKey& key) {
  auto confirmed = messages_.lower_bound(key);
  if (confirmed == messages_.end() || confirmed->first != key) return;
  for (auto it = messages_.begin(); it != confirmed; ++it) {
    LOG(WARNING) << "message drop detected: message (" << it->first.first << ":" << it->first.second
                 << ") was discarded, because newer confirmed message(" << key.first << ":" << key.second
                 << ") arrived";
  }
  messages_.erase(messages_.begin(), std::next(confirmed));
}

std::vector<std::shared_ptr<Schema::NodeChange>> LocalCache::drainUnconfirmedNodeChanges() {
  size_t count = messages_.size();
  std::vector<std::shared_ptr<Schema::NodeChange>> out;
  for (const auto& [key, message] : messages_) {
    if (!message || !message->type() || *message->type() != 1) continue;
    auto mutation = message->mutation();
    if (!mutation || !mutation->nodeChanges()) continue;
    const auto& changes = *mutation->nodeChanges();
    out.insert(out.end(), changes.begin(), changes.end());
  }
  messages_.clear();
  LOG(INFO) << "[LocalCache::drainUnconfirmedNodeChanges] drained " << uint64_t(out.size())
            << " node changes from " << uint64_t(count) << " unconfirmed messages";
  return out;
}

}  // namespace dataproc
