#include "dataproc/src/commander.h"

#include <utility>

namespace dataproc {
namespace {

thread_local std::string tCommitTag;

constexpr int32_t kLastNodeRecordKind = 99;
constexpr int32_t kUpdateRecordKind = 0;
constexpr uint32_t kExportSettingsField = 55;
constexpr uint32_t kExportBackgroundDisabledField = 145;

// Folds a child's change set into the group's.
void fold(ChangeSetPtr& total, const ChangeSetPtr& part) {
  if (!part || (part->items.empty() && part->changeCount == 0)) return;
  total->changeCount += part->changeCount;
  total->items.insert(total->items.end(), part->items.begin(), part->items.end());
}

}  // namespace

void TouchedNodes::collectTouched(const std::vector<ChangeItem>& records) {
  for (const ChangeItem& record : records) {
    if (record.kind > kLastNodeRecordKind) continue;
    ids_.insert(entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(record.guid, nullptr)));
  }
}

bool TouchedNodes::touchesWatched(const std::vector<ChangeItem>& records) const {
  static const entity::ProKeyBitSet kExportFields{kExportSettingsField, kExportBackgroundDisabledField};
  for (const ChangeItem& record : records) {
    if (record.kind > kLastNodeRecordKind) continue;
    if (record.kind == kUpdateRecordKind && record.property) {
      entity::ProKeyBitSet fields = record.property->keys(false);
      bool exportChange = false;
      fields.forEach([&](uint32_t field) {
        exportChange = kExportFields.test(field);
        return !exportChange;
      });
      if (!fields.empty() && !exportChange) continue;
    }
    auto id = entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(record.guid, nullptr));
    if (ids_.contains(id)) return true;
  }
  return false;
}

const std::string& Command::tag() const {
  static const std::string kEmpty;
  return kEmpty;
}

const CommandPtr& CommandGroup::commandAt(size_t index) const {
  static const CommandPtr kNone;
  return index < children_.size() ? children_[index] : kNone;
}

ChangeSetPtr CommandGroup::emptyChanges() {
  auto changes = std::make_shared<ChangeSet>();
  changes->origin = kCommandSource;
  return changes;
}

void CommandGroup::apply(ChangeSetPtr& changes) {
  ChangeSetPtr total = emptyChanges();
  for (const CommandPtr& child : children_) {
    ChangeSetPtr part;
    child->apply(part);
    fold(total, part);
  }
  changes = std::move(total);
}

void CommandGroup::revert(ChangeSetPtr& changes) {
  ChangeSetPtr total = emptyChanges();
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    ChangeSetPtr part;
    (*it)->revert(part);
    fold(total, part);
  }
  changes = std::move(total);
}

void Commander::notify(ChangeSetPtr& changes, int32_t origin, int32_t reason) {
  if (!changes) return;
  changes->origin = origin;
  for (const auto& listener : listeners_) listener->onCommanderChange(changes, reason);
}

void Commander::pushEntry(std::shared_ptr<CommandGroup> entry) {
  undoStack_.push_back(std::move(entry));
  redoStack_.clear();
  redoTags_.clear();
}

void Commander::record(const CommandPtr& command, bool addToHistory, int32_t origin) {
  if (!command) return;
  if (addToHistory && groupDepth_ > 0) {
    if (!openGroup_) {
      openGroup_ = std::make_shared<CommandGroup>();
      pushEntry(openGroup_);
    }
    openGroup_->append(command);
  } else if (addToHistory) {
    auto entry = std::make_shared<CommandGroup>();
    entry->append(command);
    pushEntry(std::move(entry));
  }
  ChangeSetPtr changes;
  command->apply(changes);
  int32_t stamp = origin == 18 ? 16 : localOrigin_ ? origin : 1;
  notify(changes, stamp, kReasonApplied);
}

void Commander::recordIntoLast(const CommandPtr& command, int32_t origin) {
  if (!command) return;
  if (groupDepth_ > 0 || undoStack_.empty()) {
    record(command, true, origin);
    return;
  }
  record(command, false, origin);
  if (auto group = std::dynamic_pointer_cast<CommandGroup>(undoStack_.back())) group->append(command);
}

void Commander::recordTagged(const std::string& tag, const CommandPtr& command, int32_t origin) {
  if (!command) return;
  auto entry = std::make_shared<CommandGroup>();
  entry->setTag(tag);
  entry->append(command);
  pushEntry(entry);
  if (!tag.empty()) undoTags_[tag] = entry;
  ChangeSetPtr changes;
  command->apply(changes);
  notify(changes, origin == 18 ? 16 : localOrigin_ ? origin : 1, kReasonApplied);
  if (changeCallback_) changeCallback_();
}

void Commander::step(std::deque<CommandPtr>& from, std::deque<CommandPtr>& to,
                     std::unordered_map<std::string, CommandPtr>& fromTags,
                     std::unordered_map<std::string, CommandPtr>& toTags, bool forward) {
  if (groupDepth_ > 0) return;
  const std::string& commitTag = current_commit_tag();
  std::vector<CommandPtr> setAside;
  while (!from.empty()) {
    CommandPtr entry = from.back();
    from.pop_back();
    const std::string& tag = entry->tag();
    if (!tag.empty() && !fromTags.count(tag)) continue;  // stepped by tag earlier
    if (!commitTag.empty() && commitTag == tag) {
      setAside.push_back(entry);
      continue;
    }
    ChangeSetPtr changes;
    if (forward) {
      entry->apply(changes);
    } else {
      entry->revert(changes);
    }
    notify(changes, localOrigin_ ? 17 : 1, kReasonHistoryStep);
    if (!tag.empty()) {
      toTags[tag] = entry;
      fromTags.erase(tag);
    }
    to.push_back(std::move(entry));
    break;
  }
  for (auto it = setAside.rbegin(); it != setAside.rend(); ++it) from.push_back(*it);
}

void Commander::undo() {
  step(undoStack_, redoStack_, undoTags_, redoTags_, false);
}

void Commander::redo() {
  step(redoStack_, undoStack_, redoTags_, undoTags_, true);
}

bool Commander::beginGroup() {
  if (!current_commit_tag().empty()) return false;
  if (groupDepth_++ == 0) {
    openGroup_.reset();
    ++groupSerial_;
  }
  return true;
}

void Commander::endGroup() {
  if (groupDepth_ == 0) return;
  if (--groupDepth_ == 0) {
    openGroup_.reset();
    ++groupSerial_;
  }
}

void Commander::clear() {
  bool hadTags = !undoTags_.empty() || !redoTags_.empty();
  groupDepth_ = 0;
  openGroup_.reset();
  ++groupSerial_;
  undoStack_.clear();
  redoStack_.clear();
  undoTags_.clear();
  redoTags_.clear();
  if (hadTags && changeCallback_) changeCallback_();
}

const std::string& current_commit_tag() {
  return tCommitTag;
}

CommitTagScope::CommitTagScope(std::string tag) : saved_(std::exchange(tCommitTag, std::move(tag))) {}
CommitTagScope::~CommitTagScope() {
  tCommitTag = std::move(saved_);
}

}  // namespace dataproc
