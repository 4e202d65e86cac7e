#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "entity/src/utils/node_id.h"
#include "foundation/src/context/context_trigger.h"

namespace foundation {

// The editor mode, its tool and its editing sub-state (0 for none).
struct Mode {
  int32_t mode = 0;
  int32_t tool = 0;
  int32_t editing = 0;
  bool operator==(const Mode& other) const {
    return mode == other.mode && tool == other.tool && editing == other.editing;
  }
};

// The tool policy of the current mode.
class ModePolicy {
 public:
  virtual ~ModePolicy() = default;
  virtual int32_t defaultTool() const = 0;
  virtual const std::unordered_set<int32_t>& allowedTools() const = 0;
  bool allowsTool(int32_t tool) const { return allowedTools().count(tool) != 0; }
};

// What the canvas shows: a kind and the node it names (null for none).
struct StageScope {
  int32_t kind = 0;
  std::shared_ptr<const entity::NodeId> node;
  // Equal kinds and nodes: both null, the same pointer, or the same interned identifier.
  bool operator==(const StageScope& other) const;
  bool operator!=(const StageScope& other) const { return !(*this == other); }
};

// The shared interaction state kept beside the document.
struct ContextState {
  std::shared_ptr<Mode> mode = std::make_shared<Mode>();
  std::shared_ptr<ModePolicy> policy;
  std::string text;
  StageScope stageScope;
};

// Changes one part of the interaction state, applies the rules that tie the parts together and
// tells the trigger's listeners the old and new value. Runs on the engine's main thread.
class ContextWriter {
 public:
  static constexpr int32_t kEditingTool = 8;

  ContextWriter(std::shared_ptr<ContextState> state, std::shared_ptr<ContextTrigger> trigger)
      : state_(std::move(state)), trigger_(std::move(trigger)) {}

  // Only in modes 0, 6, 7 and 8; a non-zero sub-state implies the editing tool, which the policy
  // of mode 8 may refuse. Without a policy every tool is allowed.
  void setEditing(int32_t value);
  // The mode starts with the policy's default tool; without a policy the tool stays.
  void setMode(int32_t value);
  // A tool the policy allows (every tool without a policy); resets the editing sub-state.
  void setTool(int32_t value);
  // An empty text leaves the setting unchanged; nothing is announced.
  void setText(const std::string& text);
  // True when the scope differed from the current one and was stored.
  bool setStageScope(const StageScope& scope);

 private:
  bool allows(int32_t tool) const { return !state_->policy || state_->policy->allowsTool(tool); }
  void announce(const Mode& oldMode) const;

  std::shared_ptr<ContextState> state_;
  std::shared_ptr<ContextTrigger> trigger_;
};

// Holds the page change that waits for its page's data.
struct PendingPageChange {
  entity::NodeIdPtr oldPage;
  entity::NodeIdPtr newPage;
};
class PendingPageChangeHolder {
 public:
  void set(PendingPageChange change) { pending_ = std::make_shared<PendingPageChange>(std::move(change)); }
  // The page the pending change goes to; null when none is pending.
  entity::NodeIdPtr pendingPage() const { return pending_ ? pending_->newPage : nullptr; }
  // Takes the pending change out, clearing it.
  std::shared_ptr<PendingPageChange> take() { return std::move(pending_); }

 private:
  std::shared_ptr<PendingPageChange> pending_;
};

}  // namespace foundation

// Fires the pending page change once the data of its page has arrived.
class PendingPageChangeFirer {
 public:
  PendingPageChangeFirer(std::shared_ptr<foundation::PendingPageChangeHolder> holder,
                         std::shared_ptr<foundation::ContextTrigger> trigger)
      : holder_(std::move(holder)), trigger_(std::move(trigger)) {}
  void fireIfPending(const std::shared_ptr<const entity::NodeId>& page);

 private:
  std::shared_ptr<foundation::PendingPageChangeHolder> holder_;
  std::shared_ptr<foundation::ContextTrigger> trigger_;
};
