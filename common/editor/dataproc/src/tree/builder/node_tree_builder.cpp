#include "dataproc/src/tree/builder/node_tree_builder.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <utility>

#include "absl/log/log.h"
#include "dataproc/src/channels/blob_helper.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/node_position.h"
#include "dataproc/src/utils/elapsed_time.h"
#include "entity/src/nodes/base_node.h"
#include "entity/src/utils/node_id_convert.h"
#include "foundation/src/perf_counters.h"
#include "foundation/src/perf_event.h"
#include "foundation/src/perf_recorder.h"
#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

constexpr uint32_t kInstanceType = 16;
constexpr size_t kFirstIds = 5;

std::string idOrNull(const entity::NodeIdPtr& id) {
  return id ? guids_to_string(*id) : std::string("<null>");
}

void note(uint64_t& count, std::vector<std::string>& first, std::string id) {
  ++count;
  if (first.size() < kFirstIds) first.push_back(std::move(id));
}

std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) {
    if (!text.empty()) text += ",";
    text += id;
  }
  return text;
}

entity::NodeIdPtr plainId(const Schema::GUID& guid) {
  return entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(guid, nullptr));
}

// A node change of the property set's fields (but its guid, which comes from the id).
std::shared_ptr<Schema::NodeChange> toSavedNodeChange(
    const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& property) {
  auto change = std::make_shared<Schema::NodeChange>();
  if (property)
    for (const auto& pair : property->fields())
      if (pair.field != 1) change->set(pair.field, pair.value);
  if (id) change->set_guid(std::make_shared<const Schema::GUID>(id->guid()));
  return change;
}

}  // namespace

NodeTreeBuilder::NodeTreeBuilder(std::shared_ptr<NodeTree> tree, std::shared_ptr<NodeCache> nodeCache,
                                 std::shared_ptr<TreeTopology> topology,
                                 std::shared_ptr<GUIDGenerator> guidGenerator)
    : tree_(std::move(tree)),
      nodeCache_(std::move(nodeCache)),
      topology_(std::move(topology)),
      guidGenerator_(std::move(guidGenerator)) {
  if (tree_) tree_->attach(tree_->document(), topology_, nodeCache_);
}

void NodeTreeBuilder::onReceive(const std::shared_ptr<const ChangeSet>& changes, int32_t patchType) {
  if (!changes || !changes->command) return;
  switch (*changes->command) {
    case 1:
      if (nodeCache_) nodeCache_->clear();
      if (topology_) topology_->clear();
      if (tree_) tree_->clear();
      build(*changes);
      break;
    case 2:
      releaseMemory();
      break;
    case 3:
      graft(*changes);
      break;
    default:
      apply(*changes, patchType);
      break;
  }
}

std::vector<std::shared_ptr<TreeBuildObserver>> NodeTreeBuilder::buildObservers() const {
  std::vector<std::shared_ptr<TreeBuildObserver>> result;
  NodeTreeEditor* editor = tree_ ? tree_->editor() : nullptr;
  if (!editor) return result;
  for (const auto& observer : editor->observers())
    if (auto build = std::dynamic_pointer_cast<TreeBuildObserver>(observer))
      result.push_back(std::move(build));
  return result;
}

void NodeTreeBuilder::recordPatch(const PatchPtr& patch) {
  if (!patch || patch->empty()) return;
  if (NodeTreeEditor* editor = tree_->editor()) editor->applyPatch(*patch);
}

void NodeTreeBuilder::build(const ChangeSet& changes) {
  if (!tree_ || !nodeCache_ || !topology_) return;
  foundation::PerfScope scope(+foundation::PerfCategory::kIo, foundation::PerfSpanName::kDocumentBuildTree);
  scope.addArg("phase", "node_tree_builder");
  uint64_t n = changes.items.size();
  scope.addArg("change_count", std::to_string(n));
  auto start = std::chrono::steady_clock::now();
  LOG(INFO) << "[DocBuild] NodeTreeBuilder::build start, change_count=" << n;
  report_ = BuildReport();
  builtBlobs_ = changes.blobs;
  std::shared_ptr<ITree> tree = tree_;

  for (const auto& observer : buildObservers()) observer->onDataLoad(tree);
  PatchPtr patch = Patch::make(kPatchTypeBuild);
  for (const auto& item : changes.items) {
    if (!item.property) continue;
    const entity::NodeIdPtr& id = item.property->nodeId();
    if (!id) {
      note(report_.unreadable, report_.firstUnreadable, idOrNull(plainId(item.guid)));
      continue;
    }
    if (patch->find(id)) note(report_.duplicate, report_.firstDuplicate, idOrNull(id));
    patch->add(id, PatchItem::make(PatchItemKind::kInsert, item.property));
  }
  for (const auto& observer : buildObservers()) observer->onDataLoad(tree, patch);

  DirtyCache dirty;
  DirtyCache recorded;
  for (const auto& observer : buildObservers())
    if (PatchPtr more = observer->onTreeWillBuild(tree, patch, dirty); more && !more->empty())
      patch->merge(*more);

  NodePtr document;
  auto dataCache = tree_->dataCache();
  for (const auto& [id, detail] : patch->changes()) {
    if (!detail || !detail->property) {
      LOG(WARNING) << "[DocBuild] skip patch item without property, id=" << idOrNull(id);
      continue;
    }
    NodePtr node = entity::make_scene_node(detail->property);
    if (!node || !node->nodeId()) {
      LOG(WARNING) << "[DocBuild] skip node that failed to create, id=" << idOrNull(id);
      note(report_.unreadable, report_.firstUnreadable, idOrNull(id));
      continue;
    }
    nodeCache_->save(node);
    if (dataCache) dataCache->put(node->nodeId(), detail->property);
    if (!document && nodeTypeOf(node) == kDocumentNodeType) document = node;
  }

  const entity::NodeIdMap<NodePtr> nodes = nodeCache_->collectAll();
  // Of several document nodes the first in the version's order is the document, so that a version
  // loads the same way every time (the patch's order is a hash order).
  for (const auto& item : changes.items) {
    if (!item.property || item.property->get(4) != kDocumentNodeType) continue;
    auto found = nodes.find(item.property->nodeId());
    if (found == nodes.end() || nodeTypeOf(found->second) != kDocumentNodeType) continue;
    document = found->second;
    break;
  }
  topology_->build(nodes, document);
  if (document) tree_->attach(document, topology_, nodeCache_);
  reportUnplaced(nodes);

  for (const auto& observer : buildObservers()) recordPatch(observer->onTreeBuild(tree, patch, recorded));
  for (const auto& observer : buildObservers()) recordPatch(observer->onTreeDidBuilt(tree, patch, recorded));
  if (NodeTreeEditor* editor = tree_->editor()) editor->reset();

  uint64_t m = nodeCache_->size();
  float t = millisecondsSince(start);
  scope.addArg("final_cache_size", std::to_string(m));
  scope.addArg("build_ms", printfFixed(t));
  LOG(INFO) << "[DocBuild] NodeTreeBuilder::build done"
            << " change_count=" << n << " final_cache_size=" << m << " build_ms=" << t;
}

// Nodes the document walk cannot reach are kept (saveVersion writes them) but reported once.
void NodeTreeBuilder::reportUnplaced(const entity::NodeIdMap<NodePtr>& nodes) {
  entity::NodeIdSet reached;
  reached.reserve(nodes.size());
  if (NodePtr document = tree_->document()) {
    tree_->depthFirstTraversal(document, [&reached](const NodePtr& node) {
      if (node && node->nodeId()) reached.insert(node->nodeId());
      return true;
    });
  }
  std::vector<entity::NodeIdPtr> unreached;
  for (const auto& [id, node] : nodes)
    if (id && !reached.count(id)) unreached.push_back(id);
  std::sort(unreached.begin(), unreached.end(), [](const entity::NodeIdPtr& a, const entity::NodeIdPtr& b) {
    const auto& x = a->guid();
    const auto& y = b->guid();
    return std::make_pair(x.sessionNumber(), x.localNumber()) <
           std::make_pair(y.sessionNumber(), y.localNumber());
  });
  for (const auto& id : unreached) {
    if (topology_->isInCycle(id))
      note(report_.cyclic, report_.firstCyclic, idOrNull(id));
    else
      note(report_.orphaned, report_.firstOrphaned, idOrNull(id));
  }
  if (report_.clean()) return;
  LOG(WARNING) << "[DocBuild] nodes outside the document tree: orphaned=" << report_.orphaned << " ["
               << joined(report_.firstOrphaned) << "] cyclic=" << report_.cyclic << " ["
               << joined(report_.firstCyclic) << "] duplicate=" << report_.duplicate << " ["
               << joined(report_.firstDuplicate) << "] unreadable=" << report_.unreadable << " ["
               << joined(report_.firstUnreadable) << "]";
}

void NodeTreeBuilder::graft(const ChangeSet& changes) {
  if (!tree_ || !nodeCache_ || !topology_) return;
  std::shared_ptr<ITree> tree = tree_;
  PatchPtr patch = Patch::make(kPatchTypeGraft);
  DirtyCache dirty;
  DirtyCache recorded;
  for (const auto& item : changes.items) {
    if (item.kind != 2 || !item.property) continue;
    const entity::NodeIdPtr& id = item.property->nodeId();
    if (!id || patch->find(id)) continue;
    if (NodePtr existing = nodeCache_->get(id); existing && nodeTypeOf(existing) == kPageNodeType) continue;
    patch->add(id, PatchItem::make(PatchItemKind::kInsert, item.property));
  }
  for (const auto& observer : buildObservers())
    if (PatchPtr more = observer->onTreeWillGraft(tree, patch, dirty); more && !more->empty())
      patch->merge(*more);

  auto dataCache = tree_->dataCache();
  std::vector<NodePtr> grafted;
  for (const auto& [id, detail] : patch->changes()) {
    if (!detail || !detail->property) continue;
    NodePtr node = entity::make_scene_node(detail->property);
    if (!node || !node->nodeId()) continue;
    nodeCache_->save(node);
    if (dataCache) dataCache->put(node->nodeId(), detail->property);
    grafted.push_back(std::move(node));
  }
  for (const auto& node : grafted) {
    if (topology_->getParent(node->nodeId()))
      topology_->reattach(node);
    else
      topology_->attach(node);
  }
  for (const auto& observer : buildObservers())
    if (PatchPtr more = observer->onTreeGraft(tree, patch, recorded); more && !more->empty()) {
      patch->merge(*more);
      recordPatch(more);
    }
  for (const auto& observer : buildObservers())
    if (PatchPtr more = observer->onTreeDidGrafted(tree, patch, recorded); more && !more->empty()) {
      patch->merge(*more);
      recordPatch(more);
    }
  if (NodeTreeEditor* editor = tree_->editor()) editor->reset();
}

void NodeTreeBuilder::apply(const ChangeSet& changes, PatchType patchType) {
  if (!tree_) return;
  Patch patch(patchType);
  for (const auto& item : changes.items) {
    if (item.kind > 99) continue;
    entity::NodeIdPtr id = plainId(item.guid);
    if (!id) continue;
    switch (item.kind) {
      case 1:
        patch.add(id, PatchItem::make(PatchItemKind::kRemove, std::make_shared<entity::SharedProperty>()));
        break;
      case 2:
      case 4:
        patch.add(id, PatchItem::make(PatchItemKind::kInsert, item.property));
        break;
      case 0:
      case 3:
        patch.add(id, PatchItem::make(PatchItemKind::kUpdate, item.property));
        break;
      default:
        break;
    }
  }
  if (patch.empty()) return;
  if (NodeTreeEditor* editor = tree_->editor()) editor->applyPatch(patch);
}

void NodeTreeBuilder::releaseMemory() {
  auto& counters = foundation::PerfCounters::instance();
  uint64_t before = counters.memoryInfo().workingSetBytes;
  builtBlobs_.reset();
  if (nodeCache_) nodeCache_->clear();
  if (topology_) topology_->clear();
  if (tree_) tree_->clear();
  if (nodeCache_) nodeCache_->clearEntries();
  if (topology_) topology_->releaseMemory();
  uint64_t after = counters.memoryInfo().workingSetBytes;
  LOG(INFO) << "[NodeTreeBuilder::releaseMemory] " << before / 1048576 << "MB -> " << after / 1048576 << "MB";
}

std::vector<uint8_t> NodeTreeBuilder::saveVersion() {
  std::vector<std::shared_ptr<Schema::NodeChange>> list;
  entity::NodeIdSet written;
  auto dataCache = tree_ ? tree_->dataCache() : nullptr;
  auto propertyOf = [&dataCache](const NodePtr& node) {
    std::shared_ptr<entity::SharedProperty> property = node->ownProperty();
    if (!property && dataCache) property = dataCache->get(node->nodeId());
    return property ? property : std::make_shared<entity::SharedProperty>();
  };
  if (NodePtr document = tree_ ? tree_->document() : nullptr) {
    tree_->depthFirstTraversal(document, [&](const NodePtr& node) {
      if (!node) return false;
      list.push_back(toSavedNodeChange(node->nodeId(), propertyOf(node)));
      if (node->nodeId()) written.insert(node->nodeId());
      return nodeTypeOf(node) != kInstanceType;
    });
  }
  // Nodes the walk cannot reach (missing parents, parent cycles) follow, unless they lie inside an
  // instance: nothing the document held is lost on save.
  if (dataCache) {
    std::vector<std::pair<entity::NodeIdPtr, std::shared_ptr<entity::SharedProperty>>> rest;
    dataCache->forEach(
        [&](const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& property) {
          if (id && property && !written.count(id) && !isInstanceChildId(id)) rest.emplace_back(id, property);
        });
    auto insideInstance = [&dataCache](const entity::NodeIdPtr& id) {
      entity::NodeIdSet seen;
      entity::NodeIdPtr current = id;
      while (current && seen.insert(current).second) {
        auto property = dataCache->get(current);
        if (!property) return false;
        if (!sameId(current, id) && property->get(4) == kInstanceType) return true;
        current = positionParentId(*property);
      }
      return false;
    };
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) {
      const auto& x = a.first->guid();
      const auto& y = b.first->guid();
      return std::make_pair(x.sessionNumber(), x.localNumber()) <
             std::make_pair(y.sessionNumber(), y.localNumber());
    });
    for (const auto& [id, property] : rest)
      if (!insideInstance(id)) list.push_back(toSavedNodeChange(id, property));
  }
  // Vector networks and paths go back out of line, as a loaded version carried them. The built
  // version's blobs keep their places: a record the walk does not reach keeps its index, and a
  // record resolved from the list finds its own blob again.
  BlobList blobs;
  if (builtBlobs_) blobs = *builtBlobs_;
  for (const auto& change : list) extract_node_change_blobs(blobs, *change);
  auto version = std::make_shared<Schema::Version>();
  version->set_nodeChanges(list);
  if (!blobs.empty()) version->set_blobs(blobs);
  Schema::Message message;
  message.set_version(version);
  message.set_sessionID(guidGenerator_ ? guidGenerator_->sessionID() : 0);
  kiwi::ByteBuffer bb;
  if (!message.encode(bb)) {
    LOG(ERROR) << "[NodeTreeBuilder::saveVersion] encoding the version failed";
    return {};
  }
  return std::vector<uint8_t>(bb.data(), bb.data() + bb.size());
}

}  // namespace dataproc
