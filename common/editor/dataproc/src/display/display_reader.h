#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "dataproc/src/tree/tree.h"
#include "dataproc/src/tree/tree_observer.h"
#include "entity/src/nodes/base_node.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

// What changed in the displayed document: fields whose shown value changed on kept display
// nodes, and ids whose display node was made, replaced or dropped.
struct DisplayChange {
  entity::NodeIdMap<entity::ProKeyBitSet> changedFields;
  entity::NodeIdSet rebuiltNodes;

  bool empty() const { return changedFields.empty() && rebuiltNodes.empty(); }
};

// A source of display-only data. The reader keeps the object getOverlay answered inside the
// display node it builds, so a provider changes values in place while it has data for an id and
// reports the change; gaining or losing data for an id is reported as a rebuild.
class DisplayProvider {
 public:
  virtual ~DisplayProvider() = default;
  virtual entity::PropertyReaderPtr getOverlay(const entity::NodeIdPtr& id) const = 0;
};
using DisplayProviderPtr = std::shared_ptr<DisplayProvider>;

class DisplayChangeObserver {
 public:
  virtual ~DisplayChangeObserver() = default;
  virtual void onDisplayChanged(const DisplayChange& change) = 0;
};

class DisplayReader;

// The reader's watcher of the document tree: drops display nodes of removed nodes, rebuilds those
// whose type changed, and delivers once per commit.
class DisplayReaderObserver : public TreeObserver {
 public:
  explicit DisplayReaderObserver(std::weak_ptr<DisplayReader> reader) : reader_(std::move(reader)) {}
  void onTreeNotify(const TreePtr& tree, const PatchPtr& patch, DirtyCache& cache) override;
  uint8_t priority() const override { return 5; }
  std::string name() const override { return "DisplayReader"; }
  void onDestroy();
  void onRemove(const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>& removed) override;
  void onUpdate(PatchType type, const entity::NodeIdMap<NodeChangeDetail>& updated) override;

 private:
  std::weak_ptr<DisplayReader> reader_;
};

// The document as it is displayed: the committed tree with the providers' display-only data laid
// over the nodes they hold data for. Nodes without such data are the tree's own objects.
class DisplayReader : public std::enable_shared_from_this<DisplayReader> {
 public:
  using Visitor = std::function<bool(const NodePtr&)>;

  static std::shared_ptr<DisplayReader> create(std::shared_ptr<ITree> tree);

  // Setup (main thread).
  void addProvider(const DisplayProviderPtr& provider, int32_t priority);
  std::shared_ptr<DisplayReaderObserver> treeObserver();
  void addObserver(const std::shared_ptr<DisplayChangeObserver>& observer);
  void removeObserver(const DisplayChangeObserver* observer);

  // Reading (main thread, or under the tree's read lock).
  NodePtr getNode(const entity::NodeIdPtr& id) const;
  NodePtr resolve(const NodePtr& node) const;
  NodePtr getParent(const NodePtr& node) const;
  NodeList resolveChildren(const NodePtr& node) const;
  // Calls the visitor on the displayed ancestors (and the node first when asked) until it answers
  // false; false only when the tree's walk met a cycle.
  bool walkAncestors(const NodePtr& node, const Visitor& visitor, bool includeSelf) const;
  bool hasOverride(const entity::NodeIdPtr& id) const;
  bool hasOverrides() const { return !overlay_.empty(); }
  bool providerHasNode(const DisplayProvider* provider, const entity::NodeIdPtr& id) const;

  // Change input (main thread).
  void onProviderChanged(const DisplayProvider* provider, const DisplayChange& change);
  void dropNode(const entity::NodeIdPtr& id);
  void refreshNode(const entity::NodeIdPtr& id);
  void deferFlush() { deferFlush_ = true; }
  void flush();

  // Copies of the overlay's ids (tree-observer teardown and tests).
  std::vector<entity::NodeIdPtr> overlayIds() const;
  int32_t batchDepth() const { return batchDepth_; }

 private:
  friend class DisplayBatch;
  friend class DisplayReaderObserver;
  explicit DisplayReader(std::shared_ptr<ITree> tree) : tree_(std::move(tree)) {}

  struct ProviderEntry {
    DisplayProviderPtr provider;
    int32_t priority;
  };

  void rebuildNode(const entity::NodeIdPtr& id);
  void trackProviderNode(const DisplayProvider* provider, const entity::NodeIdPtr& id);
  void mergeChange(const DisplayChange& change);
  const entity::NodeIdPtr* idOf(const NodePtr& node) const;

  std::shared_ptr<ITree> tree_;
  std::vector<ProviderEntry> providers_;
  entity::NodeIdMap<NodePtr> overlay_;
  absl::flat_hash_map<const DisplayProvider*, entity::NodeIdSet> providerNodes_;
  std::vector<std::weak_ptr<DisplayChangeObserver>> observers_;
  std::shared_ptr<DisplayReaderObserver> treeObserver_;
  DisplayChange pending_;
  int32_t batchDepth_ = 0;
  bool deferFlush_ = false;
};

// Holds delivery of a reader's changes back while it lives; the last one to end delivers.
class DisplayBatch {
 public:
  explicit DisplayBatch(std::shared_ptr<DisplayReader> reader);
  ~DisplayBatch();
  DisplayBatch(const DisplayBatch&) = delete;
  DisplayBatch& operator=(const DisplayBatch&) = delete;

 private:
  std::shared_ptr<DisplayReader> reader_;
};

}  // namespace dataproc
