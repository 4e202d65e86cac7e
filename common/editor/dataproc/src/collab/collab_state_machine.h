#pragma once

#include <cstdint>

namespace dataproc {

// Connection states reported by the front end.
inline constexpr uint8_t kCollabConnected = 0;
inline constexpr uint8_t kCollabDisconnected = 1;

// Negotiation states of the collaboration client.
inline constexpr uint8_t kNegotiationIdle = 0;            // not connected: edits go offline
inline constexpr uint8_t kNegotiationSchemaWaiting = 1;   // connected, waiting for the peer's schema
inline constexpr uint8_t kNegotiationVersionRequest = 2;  // asked for the document version
inline constexpr uint8_t kNegotiationOfflineProcess = 3;  // replaying the offline changes
inline constexpr uint8_t kNegotiationNormal = 4;          // live collaboration

// Told of every transition of the collaboration state machine.
class CollabStateObserver {
 public:
  virtual ~CollabStateObserver() = default;
  virtual void onConnectionStateChanged(uint8_t state) = 0;
  virtual void onNegotiationStateChanged(uint8_t state) = 0;
};

// The connection state the front end reports and the negotiation state that decides what the
// client does with inbound messages and its own changes. Every transition is recorded as a perf
// event and reported to the observer, which does the work. Main thread only.
class CollabStateMachine {
 public:
  explicit CollabStateMachine(CollabStateObserver* observer) : observer_(observer) {}

  // Connecting moves the negotiation to schema_waiting, disconnecting to idle; the observer hears
  // the negotiation change first. Setting the state already held does nothing.
  void setConnectionState(uint8_t state);
  void setNegotiationState(uint8_t state);
  // schema_waiting -> version_request; answers whether the state was schema_waiting.
  bool onSchemaReady();
  // version_request -> offline_process; any other state is logged and kept.
  void onVersionMessageHandled();
  void enterNormal() { setNegotiationState(kNegotiationNormal); }

  uint8_t connectionState() const { return connectionState_; }
  uint8_t negotiationState() const { return negotiationState_; }
  // Set by the first collaboration tick: from then on inbound messages wait for the tick.
  bool ticking() const { return ticking_; }
  void setTicking(bool ticking) { ticking_ = ticking; }

  static const char* connectionStateName(uint8_t state);
  static const char* negotiationStateName(uint8_t state);

 private:
  CollabStateObserver* observer_;
  uint8_t connectionState_ = kCollabDisconnected;
  uint8_t negotiationState_ = kNegotiationIdle;
  bool ticking_ = false;
};

}  // namespace dataproc
