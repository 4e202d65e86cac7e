#pragma once

// Runs random edit scripts on the tree editor and on a plain reference model (id to parent, key
// and field words), checking the two agree after every commit and that undo and redo give back
// the exact earlier and later trees. Shared by the property test and the fuzz driver.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dataproc/src/commander.h"
#include "dataproc/src/display/display_override_map.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/tests/support/tree_fixture.h"

namespace dataproc::testing {

// Where the script's choices come from: a seeded generator or fuzz bytes.
class Choices {
 public:
  virtual ~Choices() = default;
  // A value below `n` (n > 0); nullopt when the source is exhausted.
  virtual std::optional<uint32_t> next(uint32_t n) = 0;
};

class ByteChoices : public Choices {
 public:
  ByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::optional<uint32_t> next(uint32_t n) override {
    if (pos_ >= size_) return std::nullopt;
    return data_[pos_++] % n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Field 10 follows field 9: an observer adds field 9 plus one to every change of field 9.
class FollowerObserver : public TreeObserver {
 public:
  PatchPtr onTreeWillPatch(const TreePtr&, const PatchPtr& patch, DirtyCache&) override {
    PatchPtr extra;
    for (const auto& [id, item] : patch->changes()) {
      uint32_t word = 0;
      if (!item || item->kind != PatchItemKind::kUpdate || !item->property) continue;
      if (!item->property->getOwn(9, word)) continue;
      uint32_t current = 0;
      if (item->property->getOwn(10, current) && current == word + 1) continue;
      if (!extra) extra = Patch::make(kPatchTypeEdit);
      auto follow = std::make_shared<entity::SharedProperty>();
      follow->set(10, word + 1);
      extra->add(id, PatchItem::make(PatchItemKind::kUpdate, follow));
    }
    return extra;
  }
};

class ScriptRunner {
 public:
  static constexpr uint32_t kDocument = 1;
  static constexpr uint32_t kPage = 2;

  struct ModelNode {
    uint32_t parent = 0;
    std::string key;
    uint32_t type = 4;
    std::map<uint32_t, uint32_t> fields;  // 8, 9, 10
  };
  using Model = std::map<uint32_t, ModelNode>;

  ScriptRunner() {
    f_.add(kDocument, 1);
    f_.add(kPage, 2, kDocument, "O");
    editor_ = NodeTreeEditor::attachTo(*f_.tree);
    editor_->addObserver(std::make_shared<FollowerObserver>());
    editor_->setDisplayOverrides(overrides_);
    model_[kPage] = ModelNode{kDocument, "O", 2, {}};
    history_.push_back({model_, dump(*f_.tree)});
  }

  // Runs until the choices run out or `steps` steps ran; answers the first disagreement.
  std::string run(Choices& choices, int steps) {
    for (int step = 0; step < steps && failure_.empty(); ++step) {
      auto action = choices.next(10);
      if (!action) break;
      if (*action < 6) {
        transaction(choices);
      } else if (*action < 8) {
        undo();
      } else if (*action < 9) {
        redo();
      } else {
        displayOnly(choices);
      }
    }
    return failure_;
  }

  const std::shared_ptr<NodeTree>& tree() const { return f_.tree; }
  size_t commits() const { return commits_; }

  // The tree as text: every reachable node with its parent, key and field words, then the data
  // cache's records.
  static std::string dump(ITree& tree, bool withData = true) {
    std::ostringstream out;
    NodePtr doc = tree.document();
    tree.depthFirstTraversal(doc, [&](const NodePtr& node) {
      NodePosition position;
      auto view = node->property();
      out << local(node->nodeId()) << " t" << nodeTypeOf(node);
      if (view && readNodePosition(*view, position))
        out << " p" << local(position.parent) << " k" << position.key.digits();
      for (uint32_t field : {8u, 9u, 10u}) {
        uint32_t word = 0;
        if (view && view->getInto(field, word)) out << " f" << field << "=" << word;
      }
      out << " [";
      for (const NodePtr& child : tree.getChildren(node).toVector())
        out << (child ? local(child->nodeId()) : 0) << ",";
      out << "]\n";
      return true;
    });
    if (auto data = withData ? tree.dataCache() : nullptr) {
      std::map<uint32_t, std::string> records;
      data->forEach(
          [&](const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& property) {
            std::ostringstream line;
            if (property) {
              property->keys(false).forEach([&](uint32_t field) {
                uint32_t word = 0;
                if (property->getOwn(field, word)) line << field << "=" << word << " ";
              });
            }
            records[local(id)] = line.str();
          });
      for (const auto& [id, line] : records) out << "#" << id << ": " << line << "\n";
    }
    return out.str();
  }

 private:
  static uint32_t local(const entity::NodeIdPtr& id) { return id ? id->guid().localNumber() : 0; }

  void fail(const std::string& what) {
    if (failure_.empty()) failure_ = what + "\nscript:\n" + trace_.str();
  }

  std::vector<uint32_t> modelChildren(uint32_t parent) const {
    std::vector<uint32_t> out;
    for (const auto& [id, n] : model_) {
      if (n.parent == parent) out.push_back(id);
    }
    std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
      return entity::Decimal(model_.at(a).key) < entity::Decimal(model_.at(b).key);
    });
    return out;
  }

  bool inModelSubtree(uint32_t node, uint32_t root) const {
    for (uint32_t at = node, guard = 0; at != 0 && guard < 10000; ++guard) {
      if (at == root) return true;
      auto it = model_.find(at);
      if (it == model_.end()) return false;
      at = it->second.parent;
    }
    return false;
  }

  // The key the editor gives the first node placed at `index` among the model's children.
  std::string modelPosition(uint32_t parent, uint32_t index) const {
    std::vector<uint32_t> kids = modelChildren(parent);
    if (kids.empty()) return "Q";
    size_t n = kids.size();
    size_t i = std::min<size_t>(index, n);
    entity::Decimal first(model_.at(kids[0]).key);
    if (i == 0) {
      bool blank = first.digits().find_first_not_of(' ') == std::string::npos;
      return (blank ? entity::Decimal::min().middleOf(first) : first.prev()).digits();
    }
    if (i == n) return entity::Decimal(model_.at(kids[n - 1]).key).next().digits();
    return entity::Decimal(model_.at(kids[i - 1]).key)
        .middleOf(entity::Decimal(model_.at(kids[i]).key))
        .digits();
  }

  std::vector<uint32_t> containers() const {
    std::vector<uint32_t> out{kPage};
    for (const auto& [id, n] : model_) {
      if (id != kPage && reachable(id)) out.push_back(id);
    }
    return out;
  }
  std::vector<uint32_t> movable() const {
    std::vector<uint32_t> out;
    for (const auto& [id, n] : model_) {
      if (id != kPage) out.push_back(id);
    }
    return out;
  }
  bool reachable(uint32_t id) const {
    uint32_t at = id;
    for (int guard = 0; guard < 10000; ++guard) {
      if (at == kDocument) return true;
      auto it = model_.find(at);
      if (it == model_.end()) return false;
      at = it->second.parent;
    }
    return false;
  }

  NodePtr live(uint32_t id) { return editor_->shadowTree()->getNodeImpl(plainId(id)); }

  // A node of the model chosen by the script, with its live node; nothing when either is missing.
  std::optional<std::pair<uint32_t, NodePtr>> pick(Choices& choices, const std::vector<uint32_t>& nodes) {
    if (nodes.empty()) return std::nullopt;
    auto n = choices.next(uint32_t(nodes.size()));
    if (!n) return std::nullopt;
    NodePtr node = live(nodes[*n]);
    if (!node) return std::nullopt;
    return std::make_pair(nodes[*n], node);
  }

  void transaction(Choices& choices) {
    auto count = choices.next(3);
    if (!count) return;
    size_t steps = commander_->undoCount();
    for (uint32_t op = 0; op <= *count; ++op) {
      auto kind = choices.next(6);
      if (!kind) break;
      edit(*kind, choices);
    }
    std::string liveView = dump(*editor_->shadowTree(), false);
    trace_ << "commit\n";
    editor_->commit(commander_, 3);
    std::string committed = dump(*f_.tree);
    std::string committedTree = dump(*f_.tree, false);
    if (liveView != committedTree) {
      fail("live view before commit differs from the tree after:\n" + liveView + "--\n" + committedTree);
    }
    checkModel();
    if (commander_->undoCount() == steps) return;  // nothing recorded: no step
    history_.resize(cursor_ + 1);
    history_.push_back({model_, committed});
    ++cursor_;
    ++commits_;
  }

  void edit(uint32_t kind, Choices& choices) {
    std::vector<uint32_t> parents = containers();
    std::vector<uint32_t> nodes = movable();
    switch (kind) {
      case 0:
      case 1: {  // insert at a random index
        auto p = choices.next(uint32_t(parents.size()));
        auto index = choices.next(8);
        auto value = choices.next(1000);
        if (!p || !index || !value) return;
        uint32_t parent = parents[*p];
        uint32_t id = nextId_++;
        auto property = nodeProperty(id, 4, 0, "");
        property->set(8, *value);
        property->set(9, *value * 3);
        property->set(10, *value * 3 + 1);
        std::string key = modelPosition(parent, *index);
        trace_ << "insert " << id << " under " << parent << " at " << *index << "\n";
        editor_->insertNodes(live(parent), {makeNode(property)}, *index);
        model_[id] = ModelNode{parent, key, 4, {{8, *value}, {9, *value * 3}, {10, *value * 3 + 1}}};
        return;
      }
      case 2: {  // move, sometimes into the node's own subtree (refused)
        if (nodes.empty()) return;
        auto n = choices.next(uint32_t(nodes.size()));
        auto p = choices.next(uint32_t(parents.size()));
        auto index = choices.next(8);
        if (!n || !p || !index) return;
        uint32_t node = nodes[*n];
        uint32_t parent = parents[*p];
        NodePtr liveNode = live(node);
        if (!liveNode || !reachable(node)) return;
        std::string key = modelPosition(parent, *index);
        trace_ << "move " << node << " under " << parent << " at " << *index << "\n";
        editor_->moveNodes(live(parent), {liveNode}, *index);
        if (!inModelSubtree(parent, node)) {
          model_[node].parent = parent;
          model_[node].key = key;
        }
        return;
      }
      case 3: {  // field update
        if (nodes.empty()) return;
        auto n = choices.next(uint32_t(nodes.size()));
        auto which = choices.next(3);
        auto value = choices.next(1000);
        if (!n || !which || !value) return;
        uint32_t node = nodes[*n];
        NodePtr liveNode = live(node);
        if (!liveNode) return;
        auto change = std::make_shared<entity::SharedProperty>();
        if (*which != 1) {
          change->set(8, *value);
          model_[node].fields[8] = *value;
        }
        if (*which != 0) {
          change->set(9, *value + 7);
          model_[node].fields[9] = *value + 7;
          model_[node].fields[10] = *value + 8;
        }
        trace_ << "update " << node << "\n";
        editor_->applyChanges({{liveNode, change}});
        return;
      }
      case 4: {  // type change (whole set with the new type)
        auto picked = pick(choices, nodes);
        if (!picked) return;
        auto [node, liveNode] = *picked;
        auto full = std::make_shared<entity::SharedProperty>();
        full->merge(liveNode->property(), true);
        uint32_t type = model_[node].type == 4 ? 5 : 4;
        full->set(4, type);
        trace_ << "retype " << node << "\n";
        editor_->applyChanges({{liveNode, full}});
        model_[node].type = type;
        return;
      }
      case 5: {  // remove one node (its children keep their parent link)
        auto picked = pick(choices, nodes);
        if (!picked) return;
        auto [node, liveNode] = *picked;
        trace_ << "remove " << node << "\n";
        editor_->removeNodes({liveNode});
        model_.erase(node);
        return;
      }
    }
  }

  void displayOnly(Choices& choices) {
    std::vector<uint32_t> nodes = movable();
    if (nodes.empty()) return;
    auto n = choices.next(uint32_t(nodes.size()));
    if (!n) return;
    NodePtr liveNode = live(nodes[*n]);
    if (!liveNode) return;
    std::string before = dump(*f_.tree);
    auto change = std::make_shared<entity::SharedProperty>();
    change->set(8, 4242);
    editor_->applyChanges({{liveNode, change}}, false, kPatchTypeDisplay);
    editor_->commit(commander_, 0);
    if (dump(*f_.tree) != before) fail("display-only commit changed the tree");
    auto shown = overrides_->overrideFor(liveNode->nodeId());
    if (!shown || shown->get(8) != 4242) fail("display-only value missing from the overrides");
  }

  void undo() { step(false); }
  void redo() { step(true); }

  // One history step; the tree must equal the one recorded at the step it arrives at.
  void step(bool forward) {
    if ((forward ? commander_->redoCount() : commander_->undoCount()) == 0) return;
    trace_ << (forward ? "redo\n" : "undo\n");
    if (forward) {
      commander_->redo();
      ++cursor_;
    } else {
      commander_->undo();
      --cursor_;
    }
    model_ = history_[cursor_].first;
    std::string now = dump(*f_.tree);
    if (now != history_[cursor_].second) {
      fail(std::string(forward ? "redo" : "undo") + " did not restore the recorded tree:\n" +
           history_[cursor_].second + "--\n" + now);
    }
    checkModel();
  }

  void checkModel() {
    auto data = f_.tree->dataCache();
    for (const auto& [id, n] : model_) {
      auto record = data->get(plainId(id));
      if (!record) {
        fail("no record for " + std::to_string(id));
        return;
      }
      NodePosition position;
      if (!readNodePosition(*record, position) || local(position.parent) != n.parent ||
          position.key.digits() != n.key) {
        fail("position of " + std::to_string(id) + " differs from the model");
        return;
      }
      if (record->get(4) != n.type) fail("type of " + std::to_string(id) + " differs");
      for (const auto& [field, word] : n.fields) {
        if (record->get(field) != word)
          fail("field " + std::to_string(field) + " of " + std::to_string(id) + " differs");
      }
      if (!sameId(f_.tree->parentIdOf(plainId(id)), plainId(n.parent))) {
        fail("recorded parent of " + std::to_string(id) + " differs");
      }
    }
    // Child order of every model parent, and no extra records.
    for (uint32_t parent : containers()) {
      std::vector<uint32_t> expected = modelChildren(parent);
      std::vector<uint32_t> actual;
      for (const auto& child : f_.tree->childIdsOf(plainId(parent))) actual.push_back(local(child));
      if (expected != actual) {
        std::ostringstream msg;
        msg << "children of " << parent << " differ: expected";
        for (uint32_t e : expected) msg << " " << e;
        msg << ", got";
        for (uint32_t a : actual) msg << " " << a;
        fail(msg.str());
      }
    }
    if (data->size() != model_.size() + 1) {
      fail("data cache holds " + std::to_string(data->size()) + " records, model " +
           std::to_string(model_.size() + 1));
    }
  }

  TreeFixture f_;
  std::shared_ptr<NodeTreeEditor> editor_;
  std::shared_ptr<Commander> commander_ = std::make_shared<Commander>();
  std::shared_ptr<DisplayOverrideMap> overrides_ = std::make_shared<DisplayOverrideMap>();
  Model model_;
  std::vector<std::pair<Model, std::string>> history_;
  size_t cursor_ = 0;
  uint32_t nextId_ = 1000;
  size_t commits_ = 0;
  std::string failure_;
  std::ostringstream trace_;
};

}  // namespace dataproc::testing
