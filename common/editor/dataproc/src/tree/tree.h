#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "dataproc/src/tree/data_cache.h"
#include "dataproc/src/tree/derived_field_provider.h"
#include "dataproc/src/tree/hierarchy_index.h"
#include "dataproc/src/tree/node_cache.h"
#include "dataproc/src/tree/thread_contract.h"
#include "dataproc/src/tree/tree_data_source.h"
#include "entity/src/nodes/base_node.h"
#include "entity/src/position/decimal.h"
#include "entity/src/utils/node_id.h"
#include "schema_gen/schema.h"

namespace dataproc {

using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;
using NodeList = std::vector<NodePtr>;

inline constexpr uint32_t kDocumentNodeType = 1;
inline constexpr uint32_t kPageNodeType = 2;
inline constexpr uint32_t kGroupNodeType = 3;
inline constexpr uint32_t kBooleanOperationNodeType = 5;
inline constexpr uint32_t kNameField = 5;
inline constexpr uint32_t kInternalOnlyField = 57;
inline constexpr uint32_t kPageDividerField = 327;

inline uint32_t nodeTypeOf(const NodePtr& node) {
  return node ? uint32_t(node->nodeType()) : 0;
}
// A boolean field that is present and true.
bool nodeFlag(const entity::BaseNodeMixin& node, uint32_t field);
// Two ids name the same node: both empty, or the same interned record.
inline bool sameId(const entity::NodeIdPtr& a, const entity::NodeIdPtr& b) {
  return entity::NodeIdEqual()(a, b);
}
// The id text of a log line ("nullptr" for none).
std::string idText(const entity::NodeIdPtr& id);

// The children of one node: the topology's own id vector materialised through a resolver on
// demand, or a vector of nodes.
class ChildList {
 public:
  using Resolver = std::function<NodePtr(const entity::NodeIdPtr&)>;

  ChildList() = default;
  ChildList(ChildIdsPtr ids, NodeCache* cache) : ids_(std::move(ids)), cache_(cache) {}
  ChildList(ChildIdsPtr ids, Resolver resolver) : ids_(std::move(ids)), resolver_(std::move(resolver)) {}
  explicit ChildList(std::shared_ptr<NodeList> nodes) : nodes_(std::move(nodes)) {}

  uint64_t size() const { return nodes_ ? nodes_->size() : ids_ ? ids_->size() : 0; }
  bool empty() const { return size() == 0; }
  NodePtr at(uint64_t i) const;
  NodeList toVector() const;
  bool hasIds() const { return !nodes_ && ids_ != nullptr; }
  const ChildIdsPtr& ids() const { return ids_; }
  const std::shared_ptr<NodeList>& nodes() const { return nodes_; }

 private:
  ChildIdsPtr ids_;
  NodeCache* cache_ = nullptr;
  Resolver resolver_;
  std::shared_ptr<NodeList> nodes_;
};

class NodeTreeEditor;

// The reading interface of a document tree, committed or inside a transaction. The virtual
// operations work on ids; the helpers below them on nodes, identical for every tree.
class ITree {
 public:
  using Visitor = std::function<bool(const NodePtr&)>;
  using AncestorVisitor = std::function<bool(const NodePtr&)>;

  virtual ~ITree() = default;

  virtual NodePtr pageOf(const entity::NodeIdPtr& id) = 0;
  virtual ChildList childrenOf(const entity::NodeIdPtr& id) = 0;
  virtual NodePtr parentNodeOf(const entity::NodeIdPtr& id) = 0;
  // By default the id of the parent node.
  virtual entity::NodeIdPtr parentIdOf(const entity::NodeIdPtr& id);
  virtual NodePtr getNodeImpl(const entity::NodeIdPtr& id) = 0;
  virtual NodeTreeEditor* editor() { return nullptr; }
  virtual uint64_t cachedNodeCount() const { return 0; }
  virtual entity::NodeIdPtr resolveAssetRef(const Schema::AssetRef& ref);
  virtual NodePtr document() = 0;
  virtual int64_t nextPageNumber(const std::string& baseName);
  virtual int32_t maxNameNumberInSubtree(const NodePtr& node, const std::string& baseName);
  virtual int32_t maxNameNumberInChildren(const NodePtr& node, const std::string& baseName);
  virtual std::shared_ptr<NodeCache> nodeCache() const { return nullptr; }
  virtual std::shared_ptr<DataCache> dataCache() const { return nullptr; }
  virtual void forEachShadowNode(const std::function<void(const NodePtr&)>&) {}
  // Every node the tree holds itself (not through its caches); none by default.
  virtual void forEachNode(const std::function<void(const NodePtr&)>&) const {}
  virtual void setParentOf(const entity::NodeIdPtr&, const entity::NodeIdPtr&) {}
  // The providers of derived field values the tree keeps; none by default.
  virtual void addFieldProvider(std::shared_ptr<DerivedFieldProvider>) {}
  virtual const DerivedFieldRegistry* fieldProviders() const { return nullptr; }
  // Pre-order walk; the visitor answers whether to descend. Each id is visited once.
  virtual void depthFirstTraversal(const NodePtr& root, const Visitor& visitor);

  // Calls the visitor on each ancestor (and the node first when asked) until it answers false;
  // false only when an ancestor id repeats.
  bool walkAncestors(const NodePtr& node, const AncestorVisitor& visitor, bool includeSelf);
  bool contains(const NodePtr& node);
  bool isNodeInCycle(const NodePtr& node);
  uint64_t depth(const NodePtr& node);
  NodePtr getReferenceFrame(const NodePtr& node);
  NodePtr lowestCommonAncestor(const NodePtr& a, const NodePtr& b);
  NodePtr lowestCommonAncestor(const std::set<NodePtr>& nodes);
  ChildList getChildren(const NodePtr& node);
  NodePtr getParent(const NodePtr& node);
  NodePtr getCanvas(const NodePtr& node);
  NodeList getPages(bool includeInternalOnly);
  NodeList getContentPages();
  NodePtr getFirstContentPage();
  NodePtr getNextContentPage(const entity::NodeIdPtr& pageId);
  NodePtr getInternalOnlyPage();
  uint64_t indexInParent(const NodePtr& parent, const NodePtr& child);
  // The id of a reference message (style, component, variable ids): its GUID, else its asset
  // reference through the tree.
  template <class Ref>
  entity::NodeIdPtr nodeIdOf(const std::shared_ptr<Ref>& ref) {
    if (!ref) return nullptr;
    if (auto guid = ref->guid())
      return entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(*guid, nullptr));
    if (auto asset = ref->assetRef()) return resolveAssetRef(*asset);
    return nullptr;
  }
  template <class Ref>
  NodePtr getNode(const std::shared_ptr<Ref>& ref) {
    return getNodeImpl(nodeIdOf(ref));
  }
  // The ids of the children: the list's ids when it holds them, else each resolved child's id.
  std::vector<entity::NodeIdPtr> childIdsOf(const entity::NodeIdPtr& id);
};

// Looks up nodes of instance children that the tree's stores do not hold.
class InstanceResolver {
 public:
  virtual ~InstanceResolver() = default;
  virtual bool handles(const std::shared_ptr<ITree>& tree, const entity::NodeIdPtr& id) = 0;
  virtual std::vector<entity::NodeIdPtr> childIds(const std::shared_ptr<ITree>& tree,
                                                  const entity::NodeIdPtr& id) = 0;
  virtual entity::NodeIdPtr parentId(const std::shared_ptr<ITree>& tree, const entity::NodeIdPtr& id) = 0;
  virtual NodePtr getNode(const std::shared_ptr<ITree>& tree, const entity::NodeIdPtr& id) = 0;
};

// Maps an asset reference to the id of the node it names.
class AssetRefResolver {
 public:
  virtual ~AssetRefResolver() = default;
  virtual entity::NodeIdPtr resolve(const Schema::AssetRef& ref) = 0;
};

// The order questions the structure and its users ask of the tree.
class NodeOrderSource {
 public:
  virtual ~NodeOrderSource() = default;
  virtual entity::Decimal positionOf(const entity::NodeIdPtr& id) = 0;
  virtual bool exists(const entity::NodeIdPtr& id) = 0;
  virtual bool isAttached(const entity::NodeIdPtr& id) = 0;
};

// The committed document tree: nodes come from the node cache (rebuilt from the data cache when
// evicted) or the instance resolver; structure from the topology. Belongs to its constructing
// thread; calls from other threads are reported.
class NodeTree : public ITree, public NodeOrderSource, private HierarchyDelegate {
 public:
  static std::shared_ptr<NodeTree> create();
  ~NodeTree() override;

  // ITree.
  NodePtr pageOf(const entity::NodeIdPtr& id) override;
  ChildList childrenOf(const entity::NodeIdPtr& id) override;
  NodePtr parentNodeOf(const entity::NodeIdPtr& id) override;
  entity::NodeIdPtr parentIdOf(const entity::NodeIdPtr& id) override;
  NodePtr getNodeImpl(const entity::NodeIdPtr& id) override;
  NodeTreeEditor* editor() override { return editor_.get(); }
  uint64_t cachedNodeCount() const override { return nodeCache_ ? nodeCache_->size() : 0; }
  entity::NodeIdPtr resolveAssetRef(const Schema::AssetRef& ref) override;
  NodePtr document() override { return document_; }
  std::shared_ptr<NodeCache> nodeCache() const override { return nodeCache_; }
  std::shared_ptr<DataCache> dataCache() const override { return dataCache_; }
  void setParentOf(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parentId) override;
  void addFieldProvider(std::shared_ptr<DerivedFieldProvider> provider) override {
    fieldProviders_.add(std::move(provider));
  }
  const DerivedFieldRegistry* fieldProviders() const override { return &fieldProviders_; }
  // Pre-order walk that visits each id once: a cycle below the root cannot loop.
  void depthFirstTraversal(const NodePtr& root, const Visitor& visitor) override;

  // Nodes in breadth-first order, each id once; missing nodes skipped.
  NodeList breadthFirstTraversal(const NodePtr& root, bool includeRoot);
  NodePtr rebuildFromDataCache(const entity::NodeIdPtr& id);
  void setCacheEvictionEnabled(bool enabled);
  void setCacheEvictionLimit(uint64_t limit);
  uint64_t evictIfEnabled() { return evictIfEnabled(kEvictionBatch); }
  uint64_t evictIfEnabled(uint64_t count);
  std::shared_ptr<NodeTree> sharedSelf() { return self_.lock() ? self_.lock() : throw std::bad_weak_ptr(); }

  // Installs the document, the structure and the node cache (binding the cache to this thread).
  void attach(NodePtr document, std::shared_ptr<TreeTopology> topology, std::shared_ptr<NodeCache> nodeCache);
  void clear();
  std::shared_ptr<TreeTopology> topology() const { return topology_; }
  std::shared_ptr<NodeLoadHook> loadHook() const { return topology_ ? topology_->loadHook() : nullptr; }
  void setLoadHook(std::shared_ptr<NodeLoadHook> hook) {
    if (topology_) topology_->setLoadHook(std::move(hook));
  }
  void setInstanceResolver(std::shared_ptr<InstanceResolver> resolver) {
    instanceResolver_ = std::move(resolver);
  }
  std::shared_ptr<InstanceResolver> instanceResolver() const { return instanceResolver_; }
  void setAssetResolver(std::shared_ptr<AssetRefResolver> resolver) { assetResolver_ = std::move(resolver); }
  // Makes a node object from a stored property set (the loader of evicted nodes uses it).
  using NodeFactory = std::function<NodePtr(const std::shared_ptr<entity::SharedProperty>&)>;
  void setNodeFactory(NodeFactory factory) { nodeFactory_ = std::move(factory); }
  NodePtr makeNode(const std::shared_ptr<entity::SharedProperty>& property) const {
    return nodeFactory_ && property ? nodeFactory_(property) : nullptr;
  }
  // Whether the open transaction removed the id (the loader refuses such ids).
  void setTombstoneTest(std::function<bool(const entity::NodeIdPtr&)> test) { tombstoned_ = std::move(test); }

  // NodeOrderSource.
  entity::Decimal positionOf(const entity::NodeIdPtr& id) override;
  bool exists(const entity::NodeIdPtr& id) override;
  bool isAttached(const entity::NodeIdPtr& id) override;

  // The listeners that supply node field values from outside the nodes' own data.
  void addFieldListener(const FieldListenerPtr& listener) { dataSource_->add(listener); }
  void removeFieldListener(const FieldListenerPtr& listener) { dataSource_->remove(listener); }
  const std::shared_ptr<TreeDataSource>& dataSource() const { return dataSource_; }

  uint64_t serial() const { return serial_; }
  const ThreadContract& ownerThread() const { return owner_; }
  void setEditor(std::shared_ptr<NodeTreeEditor> editor) { editor_ = std::move(editor); }
  const std::shared_ptr<NodeTreeEditor>& editorShared() const { return editor_; }
  static constexpr uint64_t kEvictionBatch = 256;

 private:
  NodeTree();
  // HierarchyDelegate (exists is shared with NodeOrderSource).
  entity::Decimal positionKey(const entity::NodeIdPtr& id) override { return positionOf(id); }
  bool hasPosition(const entity::NodeIdPtr& id) override;
  std::optional<entity::Decimal> placedKey(const entity::NodeIdPtr& id) override;
  void syncCacheEvictionConfig();

  uint64_t serial_;
  std::weak_ptr<NodeTree> self_;
  NodePtr document_;
  std::shared_ptr<NodeCache> nodeCache_;
  std::shared_ptr<DataCache> dataCache_;
  std::shared_ptr<TreeTopology> topology_;
  std::shared_ptr<NodeTreeEditor> editor_;
  std::shared_ptr<InstanceResolver> instanceResolver_;
  std::shared_ptr<AssetRefResolver> assetResolver_;
  std::function<bool(const entity::NodeIdPtr&)> tombstoned_;
  NodeFactory nodeFactory_;
  std::shared_ptr<TreeDataSource> dataSource_ = std::make_shared<TreeDataSource>();
  DerivedFieldRegistry fieldProviders_;
  bool evictionEnabled_ = false;
  uint64_t evictionLimit_ = 0;
  ThreadContract owner_;
};

// True for a page whose field 57 is present and true.
bool is_internal_only_page(const NodePtr& node);

}  // namespace dataproc
