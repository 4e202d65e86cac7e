#include "dataproc/src/collab/collab.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "absl/log/log.h"
#include "dataproc/src/collab/collab_message_handler.h"
#include "dataproc/src/collab/mutation_receiver.h"
#include "dataproc/src/collab/offline_apply_controller.h"
#include "dataproc/src/collab/offline_store.h"
#include "dataproc/src/commands/build_command.h"
#include "dataproc/src/commands/page_graft_command.h"
#include "dataproc/src/commands/reset_command.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/utils/byte_buffer_factory.h"
#include "dataproc/src/utils/collab_util.h"
#include "dataproc/src/utils/decode_util.h"
#include "foundation/src/perf_event.h"
#include "foundation/src/perf_recorder.h"
#include "schema/src/message_parser.h"
#include "schema_gen/schema.h"

namespace dataproc {

int64_t collabNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Collab::Collab(const std::shared_ptr<Commander>& commander, const std::shared_ptr<MessageSender>& sender,
               const std::shared_ptr<GUIDGenerator>& guidGenerator)
    : commander_(commander),
      guidGenerator_(guidGenerator),
      sender_(sender),
      stateMachine_(this),
      lastTickNs_(collabNowNs()) {
  localCache_ = std::make_unique<LocalCache>();
  mutationReceiver_ = std::make_unique<MutationReceiver>(commander_, localCache_.get());
  messageHandler_ = std::make_unique<CollabMessageHandler>(commander_, guidGenerator_, sender_,
                                                           mutationReceiver_.get(), &stateMachine_, this);
  offlineStore_ = std::make_unique<OfflineStore>();
  applyController_ = std::make_unique<OfflineApplyController>(this, offlineStore_.get());
  offlineStore_->setLoadDelegate(applyController_.get());
}

Collab::~Collab() {
  applyController_->cancel();
  applyController_.reset();
  offlineStore_.reset();
  rawQueue_.clear();
  decodedQueue_.clear();
  observers_.clear();
  pendingOfflineChanges_.clear();
  pendingLocalChanges_.clear();
  pendingUserChanges_.clear();
  messageHandler_.reset();
  mutationReceiver_.reset();
  localCache_.reset();
  sender_.reset();
  guidGenerator_.reset();
  commander_.reset();
}

void Collab::addObserver(const std::shared_ptr<CollabObserver>& observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
    LOG(FATAL) << "the observer existed";
  }
  observers_.push_back(observer);
}

void Collab::setOfflineIODelegate(std::unique_ptr<OfflineDataIODelegate> delegate) {
  offlineStore_->setIODelegate(std::move(delegate));
}

void Collab::setOfflineTaskPoster(const std::shared_ptr<TaskPoster>& poster) {
  applyController_->setTaskPoster(poster);
}

// ---- inbound ----

void Collab::onRawMessage(const uint8_t* data, size_t size, bool offlineReplay) {
  rawQueue_.push_back(RawMessage{std::vector<uint8_t>(data, data + size), offlineReplay});
  if (!stateMachine_.ticking()) processRawQueue();
}

void Collab::onMessage(const std::shared_ptr<Schema::Message>& message) {
  if (!message) return;
  if (const int64_t* value = message->field15()) lastField15_ = uint64_t(*value);
  if (!message->type()) {
    LOG(ERROR) << " the message type should not be null";
    return;
  }
  decodedQueue_.push_back(message);
  if (!stateMachine_.ticking()) processDecodedQueue();
}

void Collab::onVersionBuilt() {
  lastField15_ = 0;
  for (const auto& observer : std::vector(observers_)) observer->onHistoryVersionReceived();
}

void Collab::processRawQueue() {
  // Taken one at a time from the front, so a disconnect while one is handled drops the rest.
  while (!rawQueue_.empty()) {
    RawMessage record = std::move(rawQueue_.front());
    rawQueue_.pop_front();
    handleSingleRawMessage(record.bytes, record.offlineReplay);
  }
}

void Collab::processDecodedQueue() {
  while (!decodedQueue_.empty()) {
    std::shared_ptr<Schema::Message> message = std::move(decodedQueue_.front());
    decodedQueue_.erase(decodedQueue_.begin());
    messageHandler_->handleMessage(message);
  }
}

void Collab::handleSingleRawMessage(const std::vector<uint8_t>& bytes, bool offlineReplay) {
  const Schema::BinarySchema* schema = currentBinarySchema();
  std::vector<std::shared_ptr<Schema::Blob>> blobs;
  std::vector<DerivedNcSpan> spans;
  float prescanMs = 0;
  std::unique_ptr<kiwi::ByteBuffer> buffer = createByteBuffer(bytes.data(), bytes.size());
  if (!buffer) {
    LOG(ERROR) << "[Collab] failed to create ByteBuffer, size=" << uint64_t(bytes.size());
    return;
  }
  Schema::MessageHeader header;
  bool pageGraft = false;
  Schema::MessageVisitor visitor;
  visitor.onVersion = [&](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
    auto start = std::chrono::steady_clock::now();
    bool ok = scanVersionForFusedDecode(bb, s, bytes.size(), blobs, spans);
    prescanMs = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
    return ok ? Schema::VisitResult::Handled : Schema::VisitResult::Failed;
  };
  visitor.onMutation = [&pageGraft](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
    Schema::MutationHeader mutationHeader;
    bool ok = Schema::parseMutation(bb, s, mutationHeader, Schema::ChangeVisitor{});
    pageGraft = mutationHeader.pageGraft;
    return ok ? Schema::VisitResult::Handled : Schema::VisitResult::Failed;
  };
  if (!Schema::parseMessage(*buffer, schema, header, visitor)) {
    LOG(ERROR) << "[Collab] parseMessage failed, size=" << uint64_t(bytes.size());
    return;
  }
  buffer.reset();
  if (header.hasField15) lastField15_ = uint64_t(header.field15);

  if (header.hasVersion) {
    uint8_t negotiation = stateMachine_.negotiationState();
    prepareForVersionBuild();
    {
      foundation::PerfScope scope(+foundation::PerfCategory::kIo,
                                  foundation::PerfSpanName::kDocumentBuildTree);
      scope.addArg("source", "collab_raw");
      scope.addArg("raw_size", std::to_string(bytes.size()));
      LOG(INFO) << "[DocBuild] start VERSION build, raw_size=" << uint64_t(bytes.size())
                << " prescan_ms=" << prescanMs;
      executeCommand(
          std::make_shared<BuildCommand>(bytes.data(), bytes.size(), std::move(blobs), std::move(spans)), 1,
          true);
    }
    for (const auto& observer : std::vector(observers_)) observer->onVersionHandled(true);
    if (negotiation == kNegotiationOfflineProcess) {
      LOG(WARNING) << "[Collab] tree rebuilt during OFFLINE_PROCESS, restarting offline round";
      ++negotiationEpoch_;
      beginOfflineProcess();
    } else {
      stateMachine_.onVersionMessageHandled();
    }
    return;
  }

  if (header.hasMutation && pageGraft) {
    if (offlineReplay) LOG(ERROR) << "[Collab] inbound marked for offline replay but message is PageGraft";
    auto command = std::make_shared<PageGraftCommand>(bytes.data(), bytes.size());
    if (std::shared_ptr<Commander> commander = commander_.lock()) commander->execute(command, 1);
    return;
  }

  std::shared_ptr<Schema::Message> message = decodeMessage(bytes.data(), bytes.size());
  if (!message) {
    LOG(ERROR) << "[Collab] decode_message failed, size=" << uint64_t(bytes.size());
    return;
  }
  if (offlineReplay && (!message->type() || *message->type() != 0)) {
    LOG(ERROR) << "[Collab] inbound marked for offline replay but message type is "
               << (message->type() ? int64_t(*message->type()) : int64_t(-1));
  }
  messageHandler_->handleMessage(message);
}

void Collab::prepareForVersionBuild() {
  std::shared_ptr<Commander> commander = commander_.lock();
  if (!commander) return;
  applyController_->cancel();
  commander->clearHistory();
  commander->execute(std::make_shared<ResetCommand>(), 1);
}

void Collab::executeCommand(const CommandPtr& command, int32_t origin, bool clearHistoryFirst) {
  std::shared_ptr<Commander> commander = commander_.lock();
  if (!commander) {
    LOG(ERROR) << "commander is expired";
    return;
  }
  if (clearHistoryFirst) commander->clearHistory();
  commander->execute(command, origin);
}

// ---- negotiation ----

void Collab::onNegotiationStateChanged(uint8_t state) {
  switch (state) {
    case kNegotiationIdle:
      offlineStore_->saveUnconfirmedChanges(localCache_->drainUnconfirmedNodeChanges());
      ++negotiationEpoch_;
      applyController_->flushAndAbortIfActive();
      LOG(INFO) << "[Collab] disconnected, negotiation_epoch incremented to " << negotiationEpoch_
                << ", session_id=" << sessionId_;
      break;
    case kNegotiationVersionRequest:
      messageHandler_->requestVersion(lastField15_);
      break;
    case kNegotiationOfflineProcess:
      beginOfflineProcess();
      break;
    case kNegotiationNormal:
      LOG(INFO) << "[Collab::onNegotiationStateChanged] collab is in normal state, session_id=" << sessionId_;
      break;
    default:
      break;
  }
}

void Collab::beginOfflineProcess() {
  LOG(INFO) << "[Collab] begin OFFLINE_PROCESS, loading offline changes with epoch=" << negotiationEpoch_
            << ", session_id=" << sessionId_;
  applyController_->start(negotiationEpoch_);
}

void Collab::restartOfflineRound() {
  ++negotiationEpoch_;
  beginOfflineProcess();
}

void Collab::onConnectionStateChanged(uint8_t state) {
  if (state == kCollabDisconnected) discardUnprocessedMessages();
  for (const auto& observer : std::vector(observers_)) observer->onConnectionStateChanged(state);
}

void Collab::discardUnprocessedMessages() {
  if (rawQueue_.empty() && decodedQueue_.empty()) return;
  size_t raw = rawQueue_.size();
  size_t decoded = decodedQueue_.size();
  std::deque<RawMessage>().swap(rawQueue_);
  decodedQueue_.clear();
  LOG(WARNING) << "[Collab] disconnected, discarded unprocessed messages: raw=" << uint64_t(raw)
               << ", decoded=" << uint64_t(decoded) << ", session_id=" << sessionId_;
}

// ---- what the message handler reports ----

void Collab::onSessionIdChanged(uint32_t sessionId) {
  sessionId_ = sessionId;
  offlineStore_->setSessionId(sessionId);
  for (const auto& observer : std::vector(observers_)) observer->onSessionIdChanged(sessionId);
}

void Collab::onVersionHandled(bool rebuilt) {
  for (const auto& observer : std::vector(observers_)) observer->onVersionHandled(rebuilt);
}

void Collab::onPageReplyReceived(const std::vector<entity::NodeIdPtr>& ids) {
  for (const auto& observer : std::vector(observers_)) observer->onPageReplyReceived(ids);
}

void Collab::onSceneGraphDeltaReply(const std::vector<entity::NodeIdPtr>& ids) {
  for (const auto& observer : std::vector(observers_)) observer->onSceneGraphDeltaReply(ids);
}

void Collab::onLibraryUpdateReady(const std::vector<entity::NodeIdPtr>& ids) {
  for (const auto& observer : std::vector(observers_)) observer->onLibraryUpdateReady(ids);
}

void Collab::notifyOfflineApplyProgress(uint32_t done, uint32_t total) {
  for (const auto& observer : std::vector(observers_)) observer->onOfflineApplyProgress(done, total);
}

// ---- the tick ----

void Collab::tick() {
  stateMachine_.setTicking(true);
  int64_t now = collabNowNs();
  if (tickIntervalMs_ > 0 && now - lastTickNs_ < int64_t(tickIntervalMs_) * 1000000) return;
  lastTickNs_ = now;
  dispatchPending();
  processRawQueue();
  processDecodedQueue();
  reportUnconfirmedCount();
  applyController_->tick(now);
}

}  // namespace dataproc
