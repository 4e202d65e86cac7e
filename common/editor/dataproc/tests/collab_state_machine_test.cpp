#include "dataproc/src/collab/collab_state_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

struct Recorder : CollabStateObserver {
  void onConnectionStateChanged(uint8_t state) override {
    events.push_back("connection " + std::to_string(state));
  }
  void onNegotiationStateChanged(uint8_t state) override {
    events.push_back("negotiation " + std::to_string(state));
  }
  std::vector<std::string> events;
};

TEST(CollabStateMachine, ConnectionDrivesNegotiationAndObserverHearsNegotiationFirst) {
  Recorder recorder;
  CollabStateMachine machine(&recorder);
  EXPECT_EQ(machine.connectionState(), kCollabDisconnected);
  EXPECT_EQ(machine.negotiationState(), kNegotiationIdle);
  EXPECT_FALSE(machine.ticking());

  machine.setConnectionState(kCollabDisconnected);  // already held: nothing
  EXPECT_TRUE(recorder.events.empty());

  machine.setConnectionState(kCollabConnected);
  EXPECT_TRUE(machine.onSchemaReady());
  EXPECT_FALSE(machine.onSchemaReady());
  machine.onVersionMessageHandled();
  machine.enterNormal();
  machine.setConnectionState(kCollabConnected);  // same state: nothing even in normal
  machine.setConnectionState(2);                 // unknown: stored, negotiation kept
  machine.setConnectionState(kCollabConnected);  // connecting again restarts the negotiation
  machine.setConnectionState(kCollabDisconnected);
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"negotiation 1", "connection 0", "negotiation 2", "negotiation 3",
                                      "negotiation 4", "connection 2", "negotiation 1", "connection 0",
                                      "negotiation 0", "connection 1"}));
  EXPECT_STREQ(CollabStateMachine::connectionStateName(2), "unknown");
  EXPECT_STREQ(CollabStateMachine::negotiationStateName(3), "offline_process");
  EXPECT_STREQ(CollabStateMachine::negotiationStateName(9), "unknown");
}

TEST(CollabStateMachine, VersionOutsideVersionRequestIsLoggedAndChangesNothing) {
  for (uint8_t state :
       {kNegotiationIdle, kNegotiationSchemaWaiting, kNegotiationOfflineProcess, kNegotiationNormal}) {
    SCOPED_TRACE(int(state));
    Recorder recorder;
    CollabStateMachine machine(&recorder);
    machine.setNegotiationState(state);
    recorder.events.clear();
    foundation::testing::LogCapture log;
    machine.onVersionMessageHandled();
    EXPECT_EQ(machine.negotiationState(), state);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                  "[CollabStateMachine::onVersionMessageHandled] unexpected negotiation state: " +
                  std::to_string(state)});
  }
}

}  // namespace
}  // namespace dataproc
