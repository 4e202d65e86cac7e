#pragma once

// In-memory stand-ins for what the bridge gives the collaboration client: the receiver of sent
// messages, the front end's offline store, the task poster of the batch scheduler, and an observer
// that records what it hears.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataproc/src/collab/batch_scheduler.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/collab/offline_store.h"
#include "dataproc/src/utils/collab_util.h"
#include "entity/src/utils/node_id_convert.h"
#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema.h"

namespace dataproc::testing {

// The change record of a node change.
inline ChangeItem recordOf(const std::shared_ptr<Schema::NodeChange>& change) {
  ChangeItem record;
  nodeChangeToRecord(change, record);
  return record;
}

// Every message sent, decoded again.
class SentMessages : public CollabSendListener {
 public:
  void onCollabMessage(uint32_t type, const std::vector<uint8_t>& bytes) override {
    types.push_back(type);
    kiwi::ByteBuffer bb(bytes.data(), bytes.size());
    auto message = std::make_shared<Schema::Message>();
    messages.push_back(message->decode(bb, nullptr) ? message : nullptr);
  }
  std::vector<std::shared_ptr<Schema::Message>> ofType(uint32_t type) const {
    std::vector<std::shared_ptr<Schema::Message>> out;
    for (const auto& m : messages)
      if (m && m->type() && *m->type() == type) out.push_back(m);
    return out;
  }
  std::vector<uint32_t> types;
  std::vector<std::shared_ptr<Schema::Message>> messages;
};

// The front end's offline store: keeps saved records; loadAll keeps the callback until answer()
// (or answers at once when `answerAtOnce`).
struct OfflineShelf {
  std::vector<OfflineData> records;
  std::vector<std::pair<uint32_t, bool>> finished;  // (epoch, shouldDelete)
  std::vector<uint32_t> loads;
  OfflineDataIODelegate::LoadCallback pending;
  uint32_t pendingEpoch = 0;
  bool answerAtOnce = false;

  // Answers the last loadAll with the kept records (and the epoch given, or the one asked for).
  void answer() { answer(pendingEpoch); }
  void answer(uint32_t epoch) {
    auto callback = std::move(pending);
    pending = nullptr;
    if (callback) callback(std::vector<OfflineData>(records), epoch);
  }
};

class ShelfIO : public OfflineDataIODelegate {
 public:
  explicit ShelfIO(std::shared_ptr<OfflineShelf> shelf) : shelf_(std::move(shelf)) {}
  void loadAll(uint32_t epoch, LoadCallback callback) override {
    shelf_->loads.push_back(epoch);
    shelf_->pending = std::move(callback);
    shelf_->pendingEpoch = epoch;
    if (shelf_->answerAtOnce) shelf_->answer();
  }
  void loadFinish(uint32_t epoch, bool shouldDelete) override {
    shelf_->finished.emplace_back(epoch, shouldDelete);
    if (shouldDelete) shelf_->records.clear();
  }
  void save(const OfflineData& data) override { shelf_->records.push_back(data); }

 private:
  std::shared_ptr<OfflineShelf> shelf_;
};

// Posted functions run when the test says so.
class ManualPoster : public TaskPoster {
 public:
  struct Task : PostedTask {
    std::function<void()> fn;
    bool cancelled = false;
    void cancel() override { cancelled = true; }
  };
  std::shared_ptr<PostedTask> post(int64_t, std::function<void()> fn) override {
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    queue.push_back(task);
    return task;
  }
  // Runs the oldest posted function that was not cancelled; false when none is left.
  bool runOne() {
    while (!queue.empty()) {
      auto task = queue.front();
      queue.pop_front();
      if (task->cancelled) continue;
      task->fn();
      return true;
    }
    return false;
  }
  std::deque<std::shared_ptr<Task>> queue;
};

class RecordingObserver : public CollabObserver {
 public:
  void onSessionIdChanged(uint32_t id) override { events.push_back("session " + std::to_string(id)); }
  void onPageReplyReceived(const std::vector<entity::NodeIdPtr>& ids) override {
    events.push_back("page reply " + std::to_string(ids.size()));
  }
  void onSceneGraphDeltaReply(const std::vector<entity::NodeIdPtr>& ids) override {
    events.push_back("delta reply " + std::to_string(ids.size()));
  }
  void onLibraryUpdateReady(const std::vector<entity::NodeIdPtr>& ids) override {
    events.push_back("library " + std::to_string(ids.size()));
  }
  void onConnectionStateChanged(uint8_t state) override {
    events.push_back("connection " + std::to_string(state));
  }
  void onOfflineApplyProgress(uint32_t done, uint32_t total) override {
    events.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
  }
  void onHistoryVersionReceived() override { events.push_back("history version"); }
  void onVersionHandled(bool rebuilt) override {
    events.push_back(std::string("version handled ") + (rebuilt ? "true" : "false"));
  }
  std::vector<std::string> events;
};

// The node change with its phase set (0 created, 1 removed).
inline std::shared_ptr<Schema::NodeChange> phased(std::shared_ptr<Schema::NodeChange> change,
                                                  uint32_t phase) {
  change->set_phase(Schema::NodePhase(phase));
  return change;
}

inline std::vector<uint8_t> encodeChange(const Schema::NodeChange& change) {
  kiwi::ByteBuffer bb;
  if (!change.encode(bb)) return {};
  return std::vector<uint8_t>(bb.data(), bb.data() + bb.size());
}

// An offline record of node changes saved at `timestamp`.
inline OfflineData offlineRecord(const std::vector<std::shared_ptr<Schema::NodeChange>>& changes,
                                 int64_t timestamp) {
  OfflineData data;
  data.timestamp = timestamp;
  for (const auto& change : changes)
    data.items.push_back(OfflineItem{entity::formatGuid(*change->guid()), encodeChange(*change)});
  return data;
}

}  // namespace dataproc::testing
