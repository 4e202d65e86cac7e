#include "dataproc/src/collab/collab_state_machine.h"

#include <string>

#include "absl/log/log.h"
#include "foundation/src/perf_event.h"
#include "foundation/src/perf_recorder.h"

namespace dataproc {
namespace {

void recordTransition(foundation::PerfEventName event, const char* from, const char* to) {
  foundation::PerfRecorder::instance().record(+foundation::PerfCategory::kIo, event,
                                              {{"transition", std::string(from) + " -> " + to}});
}

}  // namespace

const char* CollabStateMachine::connectionStateName(uint8_t state) {
  switch (state) {
    case kCollabConnected:
      return "connected";
    case kCollabDisconnected:
      return "disconnected";
    default:
      return "unknown";
  }
}

const char* CollabStateMachine::negotiationStateName(uint8_t state) {
  switch (state) {
    case kNegotiationIdle:
      return "idle";
    case kNegotiationSchemaWaiting:
      return "schema_waiting";
    case kNegotiationVersionRequest:
      return "version_request";
    case kNegotiationOfflineProcess:
      return "offline_process";
    case kNegotiationNormal:
      return "normal";
    default:
      return "unknown";
  }
}

void CollabStateMachine::setConnectionState(uint8_t state) {
  if (state == connectionState_) return;
  recordTransition(foundation::PerfEventName::kConnectionStateChanged, connectionStateName(connectionState_),
                   connectionStateName(state));
  connectionState_ = state;
  if (state == kCollabConnected) {
    setNegotiationState(kNegotiationSchemaWaiting);
  } else if (state == kCollabDisconnected) {
    setNegotiationState(kNegotiationIdle);
  }
  if (observer_) observer_->onConnectionStateChanged(state);
}

void CollabStateMachine::setNegotiationState(uint8_t state) {
  if (state == negotiationState_) return;
  recordTransition(foundation::PerfEventName::kNegotiationStateChanged,
                   negotiationStateName(negotiationState_), negotiationStateName(state));
  negotiationState_ = state;
  if (observer_) observer_->onNegotiationStateChanged(state);
}

bool CollabStateMachine::onSchemaReady() {
  if (negotiationState_ != kNegotiationSchemaWaiting) return false;
  setNegotiationState(kNegotiationVersionRequest);
  return true;
}

void CollabStateMachine::onVersionMessageHandled() {
  if (negotiationState_ != kNegotiationVersionRequest) {
    LOG(ERROR) << "[CollabStateMachine::onVersionMessageHandled] unexpected negotiation state: "
               << uint32_t(negotiationState_);
    return;
  }
  setNegotiationState(kNegotiationOfflineProcess);
}

}  // namespace dataproc
