#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataproc/src/change_set.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/tree/hierarchy_index.h"
#include "dataproc/src/tree/node_cache.h"
#include "dataproc/src/tree/patch.h"
#include "dataproc/src/tree/tree.h"
#include "foundation/src/context/context_trigger.h"

namespace dataproc {

// The build and graft stages of a tree observer. A tree observer that also derives from this
// class is called at each stage of a document build or page graft; the patch-returning stages may
// answer a further patch.
class TreeBuildObserver {
 public:
  using TreePtr = std::shared_ptr<ITree>;

  virtual ~TreeBuildObserver() = default;
  virtual void onDataLoad(const TreePtr&) {}
  virtual void onDataLoad(const TreePtr&, const PatchPtr&) {}
  virtual PatchPtr onTreeWillBuild(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreeBuild(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreeDidBuilt(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreeWillGraft(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreeGraft(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
  virtual PatchPtr onTreeDidGrafted(const TreePtr&, const PatchPtr&, DirtyCache&) { return nullptr; }
};

// What a build could not place under the document: nodes whose parent is missing, nodes in (or
// below) a parent cycle, node changes that repeated an id (merged into the first), and node
// changes no node could be made of (no guid, no or unknown type).
struct BuildReport {
  uint64_t orphaned = 0;
  uint64_t cyclic = 0;
  uint64_t duplicate = 0;
  uint64_t unreadable = 0;
  std::vector<std::string> firstOrphaned;
  std::vector<std::string> firstCyclic;
  std::vector<std::string> firstDuplicate;
  std::vector<std::string> firstUnreadable;
  bool clean() const { return orphaned == 0 && cyclic == 0 && duplicate == 0 && unreadable == 0; }
};

// Turns the change sets of the document loader and the collaboration layer into the node tree:
// builds it from a whole version, grafts a page's nodes, applies ordinary changes through the
// tree editor, or releases memory; and encodes the tree back into a VERSION message. It observes
// the editor context of its module.
class NodeTreeBuilder : public ChangeSetReceiver, public foundation::ContextListener {
 public:
  NodeTreeBuilder(std::shared_ptr<NodeTree> tree, std::shared_ptr<NodeCache> nodeCache,
                  std::shared_ptr<TreeTopology> topology, std::shared_ptr<GUIDGenerator> guidGenerator);

  void onReceive(const std::shared_ptr<const ChangeSet>& changes, int32_t patchType) override;

  void build(const ChangeSet& changes);
  void graft(const ChangeSet& changes);
  void apply(const ChangeSet& changes, PatchType patchType);
  void releaseMemory();
  // The Kiwi bytes of a Message whose version holds every node of the tree: the document walk
  // first, then the nodes it cannot reach (instance descendants excluded); not compressed. The
  // blob list starts with the built version's blobs in their order, so every blob index a node
  // kept from it still names the same bytes; blobs of later records follow.
  std::vector<uint8_t> saveVersion();

  // What the last build could not place under the document.
  const BuildReport& lastBuildReport() const { return report_; }

 private:
  std::vector<std::shared_ptr<TreeBuildObserver>> buildObservers() const;
  // Records an observer's answer as a change of the open transaction.
  void recordPatch(const PatchPtr& patch);
  // `nodes`: every node of the build, by id.
  void reportUnplaced(const entity::NodeIdMap<NodePtr>& nodes);

  std::shared_ptr<NodeTree> tree_;
  std::shared_ptr<NodeCache> nodeCache_;
  std::shared_ptr<TreeTopology> topology_;
  std::shared_ptr<GUIDGenerator> guidGenerator_;
  BuildReport report_;
  // The blob list of the version the tree was built from.
  std::shared_ptr<const std::vector<std::shared_ptr<Schema::Blob>>> builtBlobs_;
};

}  // namespace dataproc
