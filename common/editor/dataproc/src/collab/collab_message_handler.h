#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/src/commander.h"
#include "entity/src/utils/node_id.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

class MessageSender;
class CollabMessageSink;
class CollabStateMachine;
class GUIDGenerator;
class MutationReceiver;

// Dispatches decoded inbound collaboration messages by type and sends the version request; what it
// learns it reports to the collaboration client through its sink. Main thread only.
class CollabMessageHandler {
 public:
  CollabMessageHandler(std::weak_ptr<Commander> commander, std::shared_ptr<GUIDGenerator> guidGenerator,
                       std::shared_ptr<MessageSender> sender, MutationReceiver* mutationReceiver,
                       CollabStateMachine* stateMachine, CollabMessageSink* sink);

  void handleMessage(const std::shared_ptr<Schema::Message>& message);
  // Asks for the document version, echoing the value the server last sent.
  void requestVersion(uint64_t field15);
  void onSessionIdChanged(uint32_t sessionId);

 private:
  void handleMutation(const std::shared_ptr<Schema::Message>& message);
  void handleUserChanges(const Schema::Message& message);
  void handleJoinRoom(const Schema::Message& message);
  void handleSceneGraphReply(const Schema::Message& message);
  void handleSceneGraphDeltaReply(const Schema::Message& message);
  void handleLibraryUpdateReply(const Schema::Message& message);
  std::vector<entity::NodeIdPtr> collectQueryNodeIds(const Schema::Message& message, const char* name);
  void executeCommand(const CommandPtr& command);

  std::weak_ptr<Commander> commander_;
  std::shared_ptr<GUIDGenerator> guidGenerator_;
  std::shared_ptr<MessageSender> sender_;
  MutationReceiver* mutationReceiver_;
  CollabStateMachine* stateMachine_;
  CollabMessageSink* sink_;
};

}  // namespace dataproc
