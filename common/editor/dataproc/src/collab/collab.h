#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "dataproc/src/change_set.h"
#include "dataproc/src/channels/data_receiver.h"
#include "dataproc/src/collab/batch_scheduler.h"
#include "dataproc/src/collab/collab_cache.h"
#include "dataproc/src/collab/collab_state_machine.h"
#include "dataproc/src/commander.h"
#include "entity/src/utils/node_id.h"
#include "foundation/src/context/context_trigger.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

class CollabMessageHandler;
class MessageSender;
class GUIDGenerator;
class MutationReceiver;
class OfflineDataIODelegate;
class OfflineStore;

// What the message handler reports to the collaboration client.
class CollabMessageSink {
 public:
  virtual ~CollabMessageSink() = default;
  virtual void onSessionIdChanged(uint32_t sessionId) = 0;
  virtual void onVersionHandled(bool rebuilt) = 0;
  virtual void onPageReplyReceived(const std::vector<entity::NodeIdPtr>& ids) = 0;
  virtual void onSceneGraphDeltaReply(const std::vector<entity::NodeIdPtr>& ids) = 0;
  virtual void onLibraryUpdateReady(const std::vector<entity::NodeIdPtr>& ids) = 0;
};

// Observers of the collaboration client override what they need.
class CollabObserver {
 public:
  virtual ~CollabObserver() = default;
  virtual void onSessionIdChanged(uint32_t) {}
  virtual void onPageReplyReceived(const std::vector<entity::NodeIdPtr>&) {}
  virtual void onSceneGraphDeltaReply(const std::vector<entity::NodeIdPtr>&) {}
  virtual void onLibraryUpdateReady(const std::vector<entity::NodeIdPtr>&) {}
  virtual void onConnectionStateChanged(uint8_t) {}
  virtual void onOfflineApplyProgress(uint32_t /*done*/, uint32_t /*total*/) {}
  virtual void onHistoryVersionReceived() {}
  virtual void onVersionHandled(bool /*rebuilt*/) {}
};

// The collaboration client of the document. For each inbound message it decides whether it is a
// whole version to build, a page graft to apply, or something to decode and dispatch by type; it
// follows the negotiation state machine, sends the user's own changes and keeps them until the
// server confirms them, and keeps and replays the changes made while disconnected. Before the first
// tick inbound messages are handled as they arrive; afterwards only by the tick. It observes the
// editor context of its module. Main thread only.
class Collab : public CommanderListener,
               public DataReceiverListener,
               public CollabStateObserver,
               public CollabMessageSink,
               public foundation::ContextListener {
 public:
  class OfflineApplyController;

  Collab(const std::shared_ptr<Commander>& commander, const std::shared_ptr<MessageSender>& sender,
         const std::shared_ptr<GUIDGenerator>& guidGenerator);
  ~Collab() override;
  Collab(const Collab&) = delete;
  Collab& operator=(const Collab&) = delete;

  // An observer added twice is a fatal error.
  void addObserver(const std::shared_ptr<CollabObserver>& observer);
  void setOfflineIODelegate(std::unique_ptr<OfflineDataIODelegate> delegate);
  void setOfflineTaskPoster(const std::shared_ptr<TaskPoster>& poster);

  // The periodic step: does nothing closer than tickIntervalMs to the previous effective tick.
  void tick();
  void setTickIntervalMs(int32_t ms) { tickIntervalMs_ = ms; }

  // CommanderListener.
  void onCommanderChange(const ChangeSetPtr& changes, int32_t reason) override {
    onCommandExecuted(changes, reason);
  }
  // Keeps the change sets that must reach the server: those of commands the editor ran (origin bit
  // 0x10) of kind 0 (local edits), 3 (presence) and 2 (offline replay).
  void onCommandExecuted(const ChangeSetPtr& changes, int32_t);

  // DataReceiverListener.
  void onMessage(const std::shared_ptr<Schema::Message>& message) override;
  void onRawMessage(const uint8_t* data, size_t size, bool offlineReplay) override;
  bool onSchemaReady() override { return stateMachine_.onSchemaReady(); }
  void onVersionBuilt() override;

  // CollabStateObserver.
  void onConnectionStateChanged(uint8_t state) override;
  void onNegotiationStateChanged(uint8_t state) override;

  // CollabMessageSink.
  void onSessionIdChanged(uint32_t sessionId) override;
  void onVersionHandled(bool rebuilt) override;
  void onPageReplyReceived(const std::vector<entity::NodeIdPtr>& ids) override;
  void onSceneGraphDeltaReply(const std::vector<entity::NodeIdPtr>& ids) override;
  void onLibraryUpdateReady(const std::vector<entity::NodeIdPtr>& ids) override;

  // The front end's reports and queries.
  void setConnectionState(uint8_t state) { stateMachine_.setConnectionState(state); }
  // Moves everything unsent and unconfirmed to the offline store (before the page unloads).
  bool flushUnconfirmedChanges();
  bool hasUnsyncedChanges() const;
  bool isFullySynced() const;
  bool hasPendingWork() const;

  // For the offline apply controller.
  void executeCommand(const CommandPtr& command, int32_t origin, bool clearHistoryFirst);
  void restartOfflineRound();
  void notifyOfflineApplyProgress(uint32_t done, uint32_t total);
  void dispatchPending();
  void sendPendingOfflineChanges();
  void discardPendingOfflineChanges();
  bool suppressOfflineCollect() const { return suppressOfflineCollect_; }
  void setSuppressOfflineCollect(bool suppress) { suppressOfflineCollect_ = suppress; }
  std::vector<ChangeSetPtr>& pendingLocalChanges() { return pendingLocalChanges_; }

  // Readers.
  CollabStateMachine& stateMachine() { return stateMachine_; }
  const CollabStateMachine& stateMachine() const { return stateMachine_; }
  const LocalCache& localCache() const { return *localCache_; }
  OfflineStore& offlineStore() { return *offlineStore_; }
  OfflineApplyController& offlineApplyController() { return *applyController_; }
  uint64_t lastField15() const { return lastField15_; }
  uint32_t negotiationEpoch() const { return negotiationEpoch_; }
  uint32_t sessionId() const { return sessionId_; }
  const std::vector<ChangeSetPtr>& pendingUserChanges() const { return pendingUserChanges_; }
  const std::vector<ChangeSetPtr>& pendingOfflineChanges() const { return pendingOfflineChanges_; }
  size_t queuedRawMessages() const { return rawQueue_.size(); }
  size_t queuedDecodedMessages() const { return decodedQueue_.size(); }

 private:
  struct RawMessage {
    std::vector<uint8_t> bytes;
    bool offlineReplay = false;
  };

  void processRawQueue();
  void processDecodedQueue();
  void handleSingleRawMessage(const std::vector<uint8_t>& bytes, bool offlineReplay);
  void prepareForVersionBuild();
  void beginOfflineProcess();
  void discardUnprocessedMessages();

  // Outbound.
  void sendPendingLocalChanges();
  void sendMutation(const std::vector<ChangeSetPtr>& changeSets);
  std::shared_ptr<Schema::Message> buildMutationMessage(const std::vector<ChangeSetPtr>& changeSets);
  void sendUserChanges();
  std::shared_ptr<Schema::Message> buildUserChangesMessage();
  void savePendingChangesOffline();
  static bool hasSendableChanges(const std::vector<ChangeSetPtr>& changeSets);
  void reportUnconfirmedCount();

  std::weak_ptr<Commander> commander_;
  std::shared_ptr<GUIDGenerator> guidGenerator_;
  std::shared_ptr<MessageSender> sender_;
  std::unique_ptr<LocalCache> localCache_;
  std::unique_ptr<MutationReceiver> mutationReceiver_;
  CollabStateMachine stateMachine_;
  std::unique_ptr<CollabMessageHandler> messageHandler_;
  std::vector<ChangeSetPtr> pendingUserChanges_;
  std::vector<ChangeSetPtr> pendingLocalChanges_;
  std::vector<ChangeSetPtr> pendingOfflineChanges_;
  bool suppressOfflineCollect_ = false;
  std::vector<std::shared_ptr<CollabObserver>> observers_;
  std::vector<std::shared_ptr<Schema::Message>> decodedQueue_;
  std::deque<RawMessage> rawQueue_;
  int64_t lastTickNs_;
  uint64_t lastField15_ = 0;
  int32_t tickIntervalMs_ = 33;
  uint32_t negotiationEpoch_ = 0;
  uint32_t sessionId_ = 0;
  std::unique_ptr<OfflineStore> offlineStore_;
  std::unique_ptr<OfflineApplyController> applyController_;
};

// The monotonic clock in nanoseconds.
int64_t collabNowNs();

}  // namespace dataproc
