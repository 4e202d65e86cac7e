// The outbound half of the collaboration client: the change sets of executed commands become
// mutation and user-changes messages, or offline records while disconnected.

#include <utility>

#include "absl/log/log.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/collab/offline_apply_controller.h"
#include "dataproc/src/collab/offline_store.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/utils/collab_util.h"
#include "foundation/src/perf_event.h"
#include "foundation/src/perf_recorder.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

constexpr int32_t kLocalChanges = 0;
constexpr int32_t kOfflineChanges = 2;
constexpr int32_t kUserChanges = 3;
constexpr int32_t kFirstNonNodeRecord = 100;

// Whether a change record turns into a node change: a document change, and for a property update
// one that sets at least one field.
bool isCandidate(const ChangeItem& record) {
  if (record.kind >= kFirstNonNodeRecord) return false;
  if (record.kind == 0 && (!record.property || record.property->keys(false).empty())) return false;
  return true;
}

// The net node changes of the change sets, one per node.
std::vector<std::shared_ptr<Schema::NodeChange>> collectNodeChanges(
    const std::vector<ChangeSetPtr>& changeSets) {
  OfflineChangeMap map;
  for (const auto& changeSet : changeSets) {
    if (!changeSet) continue;
    std::vector<std::shared_ptr<Schema::NodeChange>> converted;
    for (const ChangeItem& record : changeSet->items) {
      if (!isCandidate(record)) continue;
      auto change = std::make_shared<Schema::NodeChange>();
      recordToNodeChange(record, *change);
      converted.push_back(std::move(change));
    }
    for (auto& change : converted) storeOfflineChanges(map, std::move(change));
  }
  return map.changes();
}

}  // namespace

void Collab::onCommandExecuted(const ChangeSetPtr& changes, int32_t) {
  if (!changes || (changes->origin & 0x10) == 0) return;
  switch (changes->kind) {
    case kLocalChanges:
      pendingLocalChanges_.push_back(changes);
      break;
    case kUserChanges:
      pendingUserChanges_.push_back(changes);
      break;
    case kOfflineChanges:
      if (suppressOfflineCollect_) return;
      pendingOfflineChanges_.push_back(changes);
      break;
    default:
      return;
  }
  if (!stateMachine_.ticking()) dispatchPending();
}

void Collab::dispatchPending() {
  switch (stateMachine_.negotiationState()) {
    case kNegotiationIdle:
      savePendingChangesOffline();
      break;
    case kNegotiationNormal:
      if (applyController_->phase() == OfflineApplyController::kIdle) sendPendingLocalChanges();
      sendUserChanges();
      break;
    default:
      break;
  }
}

void Collab::sendPendingLocalChanges() {
  if (pendingLocalChanges_.empty()) return;
  std::vector<ChangeSetPtr> list = std::move(pendingLocalChanges_);
  pendingLocalChanges_.clear();
  sendMutation(list);
}

void Collab::sendPendingOfflineChanges() {
  if (pendingOfflineChanges_.empty()) return;
  std::vector<ChangeSetPtr> list = std::move(pendingOfflineChanges_);
  pendingOfflineChanges_.clear();
  sendMutation(list);
}

void Collab::sendMutation(const std::vector<ChangeSetPtr>& changeSets) {
  std::shared_ptr<Schema::Message> message = buildMutationMessage(changeSets);
  if (!message) return;
  localCache_->addMessage(message);
  if (sender_) sender_->send(std::make_shared<Schema::Message>(*message));
}

std::shared_ptr<Schema::Message> Collab::buildMutationMessage(const std::vector<ChangeSetPtr>& changeSets) {
  auto mutation = std::make_shared<Schema::Mutation>();
  std::vector<std::shared_ptr<Schema::NodeChange>> changes = collectNodeChanges(changeSets);
  if (changes.empty()) return nullptr;
  mutation->set_nodeChanges(changes);
  auto message = std::make_shared<Schema::Message>();
  message->set_type(1);
  Schema::GUID key = guidGenerator_ ? guidGenerator_->generateGUID() : Schema::GUID();
  message->set_sessionID(key.sessionNumber());
  message->set_ackID(key.localNumber());
  message->set_mutation(mutation);
  return message;
}

bool Collab::hasSendableChanges(const std::vector<ChangeSetPtr>& changeSets) {
  bool candidate = false;
  for (const auto& changeSet : changeSets) {
    if (!changeSet) continue;
    for (const ChangeItem& record : changeSet->items) {
      if (isCandidate(record)) {
        candidate = true;
        break;
      }
    }
    if (candidate) break;
  }
  return candidate && !collectNodeChanges(changeSets).empty();
}

void Collab::discardPendingOfflineChanges() {
  if (pendingOfflineChanges_.empty()) return;
  LOG(INFO) << "[Collab::discardPendingOfflineChanges] discarding " << uint64_t(pendingOfflineChanges_.size())
            << " un-sent offline changeset(s) from an aborted apply";
  pendingOfflineChanges_.clear();
}

void Collab::sendUserChanges() {
  if (pendingUserChanges_.empty()) return;
  // When no pending set holds an entry there is nothing to send; the list is emptied all the same.
  std::shared_ptr<Schema::Message> message = buildUserChangesMessage();
  pendingUserChanges_.clear();
  if (message && sender_) sender_->send(message);
}

std::shared_ptr<Schema::Message> Collab::buildUserChangesMessage() {
  std::shared_ptr<Schema::UserChange> accumulated;
  for (const auto& changeSet : pendingUserChanges_) {
    if (!changeSet || changeSet->items.empty()) continue;
    auto entry = std::static_pointer_cast<const Schema::UserChange>(changeSet->items.back().payload);
    if (!entry) continue;
    if (!accumulated) {
      accumulated = std::const_pointer_cast<Schema::UserChange>(entry);
    } else {
      mergeUserChange(accumulated, entry);
    }
  }
  if (!accumulated) return nullptr;
  auto message = std::make_shared<Schema::Message>();
  message->set_type(7);
  message->set_userChanges({accumulated});
  return message;
}

void Collab::savePendingChangesOffline() {
  if (pendingOfflineChanges_.empty() && pendingLocalChanges_.empty()) return;
  std::vector<ChangeSetPtr> list = std::move(pendingOfflineChanges_);
  pendingOfflineChanges_.clear();
  list.insert(list.end(), pendingLocalChanges_.begin(), pendingLocalChanges_.end());
  pendingLocalChanges_.clear();
  std::vector<std::shared_ptr<Schema::NodeChange>> changes = collectNodeChanges(list);
  if (!changes.empty()) offlineStore_->savePendingChanges(changes);
}

bool Collab::flushUnconfirmedChanges() {
  uint8_t state = stateMachine_.negotiationState();
  LOG(INFO) << "[Collab::flushUnconfirmedChanges] called"
            << ", state=" << uint32_t(state)
            << ", pending_offline=" << (pendingOfflineChanges_.empty() ? 0 : 1)
            << ", pending_data=" << uint64_t(pendingLocalChanges_.size())
            << ", unconfirmed_msgs=" << uint64_t(localCache_->size());
  if (state != kNegotiationIdle && state != kNegotiationNormal) {
    LOG(WARNING) << "[Collab::flushUnconfirmedChanges] not in NORMAL/IDLE state, skip";
    return false;
  }
  if (!pendingOfflineChanges_.empty() || !pendingLocalChanges_.empty() || !localCache_->empty()) {
    offlineStore_->saveUnconfirmedChanges(localCache_->drainUnconfirmedNodeChanges());
    savePendingChangesOffline();
    return true;
  }
  LOG(INFO) << "[Collab::flushUnconfirmedChanges] nothing to flush";
  return false;
}

bool Collab::hasUnsyncedChanges() const {
  return stateMachine_.connectionState() != kCollabConnected ||
         stateMachine_.negotiationState() != kNegotiationNormal ||
         applyController_->phase() != OfflineApplyController::kIdle || !localCache_->empty() ||
         hasSendableChanges(pendingLocalChanges_) || hasSendableChanges(pendingOfflineChanges_);
}

bool Collab::isFullySynced() const {
  if (hasUnsyncedChanges() || !decodedQueue_.empty()) return false;
  return rawQueue_.empty();
}

bool Collab::hasPendingWork() const {
  return !pendingUserChanges_.empty() || !pendingLocalChanges_.empty() || !pendingOfflineChanges_.empty() ||
         !decodedQueue_.empty() || !rawQueue_.empty();
}

void Collab::reportUnconfirmedCount() {
  if (stateMachine_.negotiationState() != kNegotiationNormal) return;
  uint64_t count = localCache_->size();
  static int64_t lastReportNs = collabNowNs();
  int64_t now = collabNowNs();
  if (now - lastReportNs < 10000000000) return;
  lastReportNs = now;
  foundation::PerfRecorder::instance().recordGauge(
      +foundation::PerfCategory::kIo, foundation::PerfMetricName::kCollabUnconfirmedCount, double(count));
}

}  // namespace dataproc
