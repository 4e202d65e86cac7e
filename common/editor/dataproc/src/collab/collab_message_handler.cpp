#include "dataproc/src/collab/collab_message_handler.h"

#include <chrono>

#include "absl/log/log.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/collab/collab_state_machine.h"
#include "dataproc/src/collab/mutation_receiver.h"
#include "dataproc/src/commands/page_graft_command.h"
#include "dataproc/src/commands/user_changes_command.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/utils/collab_util.h"
#include "schema_gen/schema.h"

namespace dataproc {

CollabMessageHandler::CollabMessageHandler(std::weak_ptr<Commander> commander,
                                           std::shared_ptr<GUIDGenerator> guidGenerator,
                                           std::shared_ptr<MessageSender> sender,
                                           MutationReceiver* mutationReceiver,
                                           CollabStateMachine* stateMachine, CollabMessageSink* sink)
    : commander_(std::move(commander)),
      guidGenerator_(std::move(guidGenerator)),
      sender_(std::move(sender)),
      mutationReceiver_(mutationReceiver),
      stateMachine_(stateMachine),
      sink_(sink) {}

void CollabMessageHandler::handleMessage(const std::shared_ptr<Schema::Message>& message) {
  if (!message) return;
  if (!message->type()) {
    LOG(ERROR) << "the message type should not be null";
    return;
  }
  switch (*message->type()) {
    case 0:
      if (sink_) sink_->onVersionHandled(false);
      if (stateMachine_) stateMachine_->onVersionMessageHandled();
      break;
    case 1:
      handleMutation(message);
      break;
    case 7:
      handleUserChanges(*message);
      break;
    case 8:
      handleJoinRoom(*message);
      break;
    case 10:
      handleSceneGraphReply(*message);
      break;
    case 13:
      handleSceneGraphDeltaReply(*message);
      break;
    case 16:
      handleLibraryUpdateReply(*message);
      break;
    default:
      LOG(ERROR) << "unsupported message type: " << *message->type();
      break;
  }
}

void CollabMessageHandler::handleMutation(const std::shared_ptr<Schema::Message>& message) {
  std::shared_ptr<Schema::Mutation> mutation = message->mutation();
  if (!mutation) return;
  if (mutation->pageGraft()) {
    LOG(ERROR) << "[CollabMessageHandler] unexpected PageGraft Mutation in decoded path, "
               << "fallback to legacy PageGraftCommand";
    executeCommand(std::make_shared<PageGraftCommand>(mutation));
    return;
  }
  if (mutationReceiver_) mutationReceiver_->handleMutation(message);
}

void CollabMessageHandler::handleUserChanges(const Schema::Message& message) {
  const auto* changes = message.userChanges();
  if (!changes) {
    LOG(ERROR) << "the user change message doesn't have valid user changes";
    return;
  }
  executeCommand(std::make_shared<UserChangesCommand>(*changes));
}

void CollabMessageHandler::handleJoinRoom(const Schema::Message& message) {
  if (!message.type() || *message.type() != 8) {
    LOG(ERROR) << "the message type is not JOIN_ROOM, type: "
               << (message.type() ? int64_t(*message.type()) : -1);
    return;
  }
  const uint32_t* sessionId = message.sessionID();
  if (!sessionId) {
    // A protocol violation of the server: reported, and the session id this client has is kept.
    LOG(ERROR) << "Check failed: session_id_ptr != nullptr the client received a join room message, but it "
                  "doesn't have a valid session id";
    return;
  }
  onSessionIdChanged(*sessionId);
}

void CollabMessageHandler::onSessionIdChanged(uint32_t sessionId) {
  if (mutationReceiver_) mutationReceiver_->setSessionId(sessionId);
  if (sink_) sink_->onSessionIdChanged(sessionId);
  LOG(INFO) << "the session id changed: " << sessionId;
}

std::vector<entity::NodeIdPtr> CollabMessageHandler::collectQueryNodeIds(const Schema::Message& message,
                                                                         const char* name) {
  std::vector<entity::NodeIdPtr> ids;
  const auto* queries = message.sceneGraphQueries();
  if (!queries || queries->empty()) {
    LOG(ERROR) << name << " message has no sceneGraphQueries";
    return ids;
  }
  for (const auto& query : *queries) {
    if (!query) continue;
    std::shared_ptr<Schema::GUID> start = query->startingNode();
    if (!start) {
      LOG(WARNING) << name << ": query has no startingNode, skip";
      continue;
    }
    if (start->sessionNumber() == 0 && start->localNumber() == 0) continue;
    ids.push_back(entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(*start, nullptr)));
  }
  return ids;
}

void CollabMessageHandler::handleSceneGraphReply(const Schema::Message& message) {
  auto start = std::chrono::steady_clock::now();
  std::vector<entity::NodeIdPtr> ids = collectQueryNodeIds(message, "SCENE_GRAPH_REPLY");
  if (!ids.empty() && sink_) sink_->onPageReplyReceived(ids);
  double ms = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  LOG(INFO) << "[DocLoad] SCENE_GRAPH_REPLY: " << ms << " ms";
}

void CollabMessageHandler::handleSceneGraphDeltaReply(const Schema::Message& message) {
  std::vector<entity::NodeIdPtr> ids = collectQueryNodeIds(message, "SCENE_GRAPH_DELTA_REPLY");
  if (!ids.empty() && sink_) sink_->onSceneGraphDeltaReply(ids);
}

void CollabMessageHandler::handleLibraryUpdateReply(const Schema::Message& message) {
  std::vector<entity::NodeIdPtr> ids = collectQueryNodeIds(message, "LIBRARY_UPDATE_REPLY");
  if (!ids.empty() && sink_) sink_->onLibraryUpdateReady(ids);
  LOG(INFO) << "[DocLoad] LIBRARY_UPDATE_REPLY: target_count=" << uint64_t(ids.size());
}

void CollabMessageHandler::executeCommand(const CommandPtr& command) {
  std::shared_ptr<Commander> commander = commander_.lock();
  if (!commander) {
    LOG(ERROR) << "commander is expired";
    return;
  }
  commander->execute(command, 1);
}

void CollabMessageHandler::requestVersion(uint64_t field15) {
  auto message = std::make_shared<Schema::Message>();
  message->set_type(0);
  message->set_field15(int64_t(field15));
  if (sender_) sender_->send(message);
}

}  // namespace dataproc
