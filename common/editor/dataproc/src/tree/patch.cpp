#include "dataproc/src/tree/patch.h"

#include <utility>

#include "dataproc/src/tree/tree.h"

namespace dataproc {
namespace {

constexpr uint32_t kTypeField = 4;
constexpr uint32_t kVectorDataField = 31;

enum class Merge { kKeep, kReplace, kFields };

// Row: the stored item's kind, column: the incoming kind.
Merge mergeRule(PatchItemKind destination, PatchItemKind source) {
  if (source == PatchItemKind::kNone) return Merge::kKeep;
  switch (destination) {
    case PatchItemKind::kNone:
      return Merge::kReplace;
    case PatchItemKind::kUpdate:
    case PatchItemKind::kInsert:
      return source == PatchItemKind::kUpdate ? Merge::kFields : Merge::kReplace;
    case PatchItemKind::kRemove:
      return source == PatchItemKind::kInsert ? Merge::kReplace : Merge::kKeep;
  }
  return Merge::kKeep;
}

// The two steps shared by add, prepend, merge and absorb: a type change takes over, otherwise the
// merge table.
void combine(PatchItem& destination, const PatchItem& source) {
  if (source.isTypeChange()) {
    // The type change carries the node's whole set. A node inserted earlier in the same record
    // stays an insert: as an update, replaying the record (redo) would not create it again.
    if (destination.kind != PatchItemKind::kInsert) destination.kind = PatchItemKind::kUpdate;
    destination.property = source.property;
    return;
  }
  switch (mergeRule(destination.kind, source.kind)) {
    case Merge::kKeep:
      return;
    case Merge::kReplace:
      destination.kind = source.kind;
      destination.property = source.property;
      return;
    case Merge::kFields:
      if (!source.property) return;
      if (!destination.property) {
        destination.property = std::make_shared<entity::SharedProperty>();
      } else {
        destination.makeUnique();
      }
      destination.property->merge(source.property, false);
      return;
  }
}

}  // namespace

bool PatchItem::isTypeChange() const {
  return kind == PatchItemKind::kUpdate && property && property->has(kTypeField, false);
}

void PatchItem::makeUnique() {
  if (property && property.use_count() > 1) property = property->ownProperty();
}

PatchItem& PatchItem::absorb(const PatchItem& incoming) {
  combine(*this, incoming);
  return *this;
}

void Patch::add(const entity::NodeIdPtr& id, const PatchItemPtr& item) {
  if (!item) return;
  auto [it, inserted] = changes_.try_emplace(id, item);
  if (inserted) return;
  if (!it->second) {
    it->second = item;
    return;
  }
  combine(*it->second, *item);
}

void Patch::prepend(const entity::NodeIdPtr& id, const PatchItemPtr& item) {
  if (!item) return;
  auto [it, inserted] = changes_.try_emplace(id, item);
  if (inserted) return;
  if (it->second) {
    const PatchItem& old = *it->second;
    if (old.isTypeChange()) {
      // The older state is the node's whole set. When the newer image re-inserts the node (it was
      // removed after its type changed), it must stay an insert, or undo would update a node
      // that no longer exists and the node would be lost.
      if (item->kind != PatchItemKind::kInsert) item->kind = PatchItemKind::kUpdate;
      item->property = old.property;
    } else {
      switch (mergeRule(item->kind, old.kind)) {
        case Merge::kKeep:
          break;
        case Merge::kReplace:
          item->kind = old.kind;
          item->property = old.property;
          break;
        case Merge::kFields:
          if (old.property) {
            if (!item->property) item->property = std::make_shared<entity::SharedProperty>();
            item->makeUnique();
            item->property->merge(old.property, false);
          }
          break;
      }
    }
  }
  it->second = item;
}

void Patch::merge(const Patch& other) {
  for (const auto& [id, item] : other.changes_) {
    if (!item) continue;
    auto it = changes_.find(id);
    if (it == changes_.end() || !it->second) {
      changes_[id] = PatchItem::make(item->kind, item->property);
    } else {
      combine(*it->second, *item);
    }
  }
  raiseType(other.type_);
}

bool Patch::sameFields(const Patch& other, PatchType type) const {
  if (type_ != type || other.type_ != type) return false;
  if (changes_.size() != other.changes_.size()) return false;
  for (const auto& [id, item] : other.changes_) {
    auto it = changes_.find(id);
    if (it == changes_.end()) return false;
    const PatchItemPtr& mine = it->second;
    if (!item || !mine) return false;
    if (item->kind == PatchItemKind::kUpdate && item->property &&
        item->property->has(kVectorDataField, true)) {
      return false;
    }
    if (item->kind != PatchItemKind::kUpdate || mine->kind != PatchItemKind::kUpdate) return false;
    if (!item->property || !mine->property) return false;
    if (!(item->property->keys(false) == mine->property->keys(false))) return false;
  }
  return true;
}

void Patch::dropInstanceChildEntries() {
  absl::erase_if(changes_, [](const auto& entry) { return isInstanceChildId(entry.first); });
}

void DirtyCache::clear() {
  childrenByParent.clear();
  removed.clear();
  updated.clear();
  removedPages.clear();
  marks.clear();
  pendingFields.clear();
}

void DirtyCache::merge(DirtyCache& other) {
  if (empty()) {
    childrenByParent = std::move(other.childrenByParent);
    removed = std::move(other.removed);
    updated = std::move(other.updated);
    removedPages = std::move(other.removedPages);
    marks = std::move(other.marks);
    pendingFields = std::move(other.pendingFields);
    other.clear();
    return;
  }
  for (auto& [parent, children] : other.childrenByParent) {
    childrenByParent[parent].insert(children.begin(), children.end());
  }
  for (auto& [id, detail] : other.updated) {
    auto it = updated.find(id);
    if (it == updated.end()) {
      updated.emplace(id, std::move(detail));
    } else {
      it->second.fields |= detail.fields;
    }
  }
  for (auto& [id, fields] : other.pendingFields) pendingFields[id] |= fields;
  for (auto& [id, node] : other.removed) {
    removed[id] = node;
    updated.erase(id);
    pendingFields.erase(id);
  }
  for (auto& [id, page] : other.removedPages) removedPages[id] = page;
  for (auto& [id, mark] : other.marks) marks[id] = mark;
  other.clear();
}

entity::NodeIdSet& DirtyCache::childrenOf(const entity::NodeIdPtr& parent, ITree* tree) {
  auto [it, inserted] = childrenByParent.try_emplace(parent);
  if (inserted && tree) {
    for (const entity::NodeIdPtr& child : tree->childIdsOf(parent)) it->second.insert(child);
  }
  return it->second;
}

}  // namespace dataproc
