#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataproc/src/change_set.h"

namespace dataproc {

// The origin value of the change sets commands return.
inline constexpr int32_t kCommandSource = 17;

// One undoable change.
class Command {
 public:
  virtual ~Command() = default;
  // Performs (or performs again) the change.
  virtual void apply(ChangeSetPtr& changes) = 0;
  virtual void revert(ChangeSetPtr& changes) = 0;
  virtual const std::string& tag() const;
  virtual bool canAbsorb() const { return false; }
};
using CommandPtr = std::shared_ptr<Command>;

// One history entry made of several commands: applied first to last, reverted last to first.
class CommandGroup : public Command {
 public:
  void append(CommandPtr command) {
    if (command) children_.push_back(std::move(command));
  }
  void apply(ChangeSetPtr& changes) override;
  void revert(ChangeSetPtr& changes) override;
  const std::string& tag() const override { return tag_.empty() ? Command::tag() : tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  const std::vector<CommandPtr>& children() const { return children_; }
  // The command at `index`; an empty pointer past the end.
  const CommandPtr& commandAt(size_t index) const;

 private:
  static ChangeSetPtr emptyChanges();

  std::vector<CommandPtr> children_;
  std::string tag_;
};

class CommanderListener {
 public:
  virtual ~CommanderListener() = default;
  // reason 5: a history step; 6: a newly applied command.
  virtual void onCommanderChange(const ChangeSetPtr& changes, int32_t reason) = 0;
};

// The document's undo and redo history.
class Commander {
 public:
  static constexpr int32_t kReasonHistoryStep = 5;
  static constexpr int32_t kReasonApplied = 6;

  virtual ~Commander() = default;
  // Applies the command and, when asked, enters it into the history (the open group's entry
  // while a group is open).
  virtual void record(const CommandPtr& command, bool addToHistory, int32_t origin);
  // Applies the command and appends it to the newest entry, so one undo reverts both.
  virtual void recordIntoLast(const CommandPtr& command, int32_t origin);
  // Records the command as its own entry carrying the tag.
  virtual void recordTagged(const std::string& tag, const CommandPtr& command, int32_t origin);
  // Applies the command without entering it into the history.
  void execute(const CommandPtr& command, int32_t origin) { record(command, false, origin); }

  void undo();
  void redo();
  bool beginGroup();
  void endGroup();
  void clear();
  void clearHistory() { clear(); }
  void addListener(std::shared_ptr<CommanderListener> listener) {
    if (listener) listeners_.push_back(std::move(listener));
  }
  void setChangeCallback(std::function<void()> callback) { changeCallback_ = std::move(callback); }
  // Whether the user's edits are uploaded to the collaboration server (off for viewing roles).
  bool dataUploadEnabled() const { return dataUpload_; }
  void setDataUploadEnabled(bool enabled) { dataUpload_ = enabled; }

  Command* lastUndoCommand() const { return undoStack_.empty() ? nullptr : undoStack_.back().get(); }
  size_t undoCount() const { return undoStack_.size(); }
  size_t redoCount() const { return redoStack_.size(); }
  uint64_t groupDepth() const { return groupDepth_; }
  uint64_t groupSerial() const { return groupSerial_; }
  // Non-zero while merging of consecutive commits is blocked.
  int32_t mergeBlocking() const { return groupDepth_ != 0 ? 1 : 0; }
  // The state value the tree editor compares before merging into the newest entry.
  uint64_t stateValue() const { return groupSerial_; }

 private:
  void notify(ChangeSetPtr& changes, int32_t origin, int32_t reason);
  // One undo (backward) or redo (forward) step from one stack to the other.
  void step(std::deque<CommandPtr>& from, std::deque<CommandPtr>& to,
            std::unordered_map<std::string, CommandPtr>& fromTags,
            std::unordered_map<std::string, CommandPtr>& toTags, bool forward);
  void pushEntry(std::shared_ptr<CommandGroup> entry);

  bool localOrigin_ = true;
  std::deque<CommandPtr> undoStack_;
  std::deque<CommandPtr> redoStack_;
  std::vector<std::shared_ptr<CommanderListener>> listeners_;
  uint64_t groupDepth_ = 0;
  uint64_t groupSerial_ = 0;
  std::shared_ptr<CommandGroup> openGroup_;
  std::unordered_map<std::string, CommandPtr> undoTags_;
  std::unordered_map<std::string, CommandPtr> redoTags_;
  std::function<void()> changeCallback_;
  bool dataUpload_ = true;
};

// The node ids a named history's change records touched, and whether later records touch them.
// Records of kind 100 and above do not describe nodes and are ignored.
class TouchedNodes {
 public:
  void collectTouched(const std::vector<ChangeItem>& records);
  // True when a record names a touched node; an update counts only when it changes an export
  // field (55 or 145) or carries no field at all.
  bool touchesWatched(const std::vector<ChangeItem>& records) const;
  void clearTouched() { ids_.clear(); }
  const entity::NodeIdSet& ids() const { return ids_; }

 private:
  entity::NodeIdSet ids_;
};

// The calling thread's commit tag and the scope that sets it.
const std::string& current_commit_tag();
class CommitTagScope {
 public:
  explicit CommitTagScope(std::string tag);
  ~CommitTagScope();
  CommitTagScope(const CommitTagScope&) = delete;
  CommitTagScope& operator=(const CommitTagScope&) = delete;

 private:
  std::string saved_;
};

}  // namespace dataproc
