#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataproc/src/utils/collab_util.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// One node's change inside an offline record: the node's GUID as "session:local" and its node change
// as Kiwi bytes.
struct OfflineItem {
  std::string nodeId;
  std::vector<uint8_t> data;
};

// One record kept by the front end's offline store.
struct OfflineData {
  uint32_t sessionId = 0;
  int64_t timestamp = 0;  // seconds since the epoch when saved
  std::vector<OfflineItem> items;
};

// The store's way to the front end, which keeps the records across sessions.
class OfflineDataIODelegate {
 public:
  using LoadCallback = std::function<void(std::vector<OfflineData>&&, uint32_t epoch)>;

  virtual ~OfflineDataIODelegate() = default;
  // Asks for every stored record; the callback comes later on the main thread with the records and
  // the epoch echoed back, or never.
  virtual void loadAll(uint32_t epoch, LoadCallback callback) = 0;
  // The offline round of the epoch ended; true lets the front end delete the records.
  virtual void loadFinish(uint32_t epoch, bool shouldDelete) = 0;
  virtual void save(const OfflineData& data) = 0;
};

// Told what a load brought.
class OfflineLoadDelegate {
 public:
  virtual ~OfflineLoadDelegate() = default;
  // False makes the store drop the records of the epoch.
  virtual bool onOfflineDataReceived(uint32_t epoch) = 0;
  // The merged changes, one per node.
  virtual void onOfflineDataLoaded(std::vector<std::shared_ptr<Schema::NodeChange>>&& changes,
                                   uint32_t epoch) = 0;
};

// Keeps the changes the collaboration link could not deliver, through the front end: merges them
// per node and saves them as records, and on reconnection loads every record, merges them again
// (oldest first) and hands the merged changes to the load delegate. Main thread only.
class OfflineStore {
 public:
  OfflineStore();
  ~OfflineStore();
  OfflineStore(const OfflineStore&) = delete;
  OfflineStore& operator=(const OfflineStore&) = delete;

  void setLoadDelegate(OfflineLoadDelegate* delegate) { loadDelegate_ = delegate; }
  // Replaces (and destroys) the delegate installed before.
  void setIODelegate(std::unique_ptr<OfflineDataIODelegate> delegate) { ioDelegate_ = std::move(delegate); }
  bool hasIODelegate() const { return ioDelegate_ != nullptr; }

  // A new session id forgets the pending merges.
  void setSessionId(uint32_t sessionId);
  uint32_t sessionId() const { return sessionId_; }

  // Asks the front end for the records; without an IO delegate the round completes with none.
  void load(uint32_t epoch);
  // The load callback. Records that do not decode are logged and skipped.
  void onDataLoaded(std::vector<OfflineData>&& records, uint32_t epoch);
  // Local changes that could not be sent: each item holds the node's whole merged change.
  void savePendingChanges(const std::vector<std::shared_ptr<Schema::NodeChange>>& changes);
  // Sent changes the server never confirmed: saved as one record of the whole pending map.
  void saveUnconfirmedChanges(const std::vector<std::shared_ptr<Schema::NodeChange>>& changes);
  void save(OfflineData& data);
  void notifyLoadFinish(uint32_t epoch, bool shouldDelete);

  // The Kiwi bytes of a node change; empty for a null change or when it cannot be encoded (logged).
  static std::vector<uint8_t> encodeNodeChange(const std::shared_ptr<Schema::NodeChange>& change);
  OfflineData toOfflineData() const;

  const OfflineChangeMap& pending() const { return pending_; }

 private:
  OfflineLoadDelegate* loadDelegate_ = nullptr;
  uint32_t sessionId_ = 0;
  OfflineChangeMap pending_;
  std::unique_ptr<OfflineDataIODelegate> ioDelegate_;
  // Load callbacks hold it weakly: one that arrives after the store is gone does nothing.
  std::shared_ptr<OfflineStore*> alive_;
};

}  // namespace dataproc
