#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "schema_gen/schema_fwd.h"

namespace dataproc {

// The key of a sent mutation: (session id, ack id), ordered by session id, then ack id.
using CollabMessageKey = std::pair<uint32_t, uint32_t>;

// The mutation messages this client sent and the server has not confirmed yet. Shares the messages
// with their other holders, never copies them. Main thread only.
class LocalCache {
 public:
  using Messages = std::map<CollabMessageKey, std::shared_ptr<Schema::Message>>;

  // Caches a mutation message (type 1) under its key; other messages are ignored. A key already
  // cached (a server that hands out an earlier session id again restarts the ack numbers) is
  // logged and its entry replaced.
  void addMessage(const std::shared_ptr<Schema::Message>& message);
  // The message of exactly that key; empty (with a warning) when it is not cached.
  std::shared_ptr<Schema::Message> find(const CollabMessageKey& key) const;
  // The server confirmed the message of that key: it and every older message (lost on the way,
  // each logged) leave the cache. A key that is not cached changes nothing.
  void confirm(const CollabMessageKey& key);
  // Every node change of every cached mutation, in key order; the cache is emptied.
  std::vector<std::shared_ptr<Schema::NodeChange>> drainUnconfirmedNodeChanges();

  size_t size() const { return messages_.size(); }
  bool empty() const { return messages_.empty(); }
  const Messages& messages() const { return messages_; }

  // The key a message is filed under (an absent id reads as 0).
  static CollabMessageKey keyOf(const Schema::Message& message);

 private:
  Messages messages_;
};

}  // namespace dataproc
