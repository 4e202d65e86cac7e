#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "entity/src/nodes/base_node.h"

namespace lyrx {

// A source of document data that node fields may be bound to.
class DataContextSource {
 public:
  virtual ~DataContextSource() = default;
  // The fields the source may rewrite or resolve.
  virtual entity::ProKeyBitSet fields() const = 0;
  // May overwrite `*value`, the word read for `field` of `node`; true when the source handled it.
  virtual bool adjustFieldValue(entity::NodeOwner& tree, const std::shared_ptr<entity::BaseNodeMixin>& node,
                                uint32_t field, uint32_t* value) = 0;
  // Resolves the value at `index` of `field` into `out`; true when resolved.
  virtual bool resolveFieldValue(entity::NodeOwner& tree, const std::shared_ptr<entity::BaseNodeMixin>& node,
                                 uint32_t field, uint32_t index, std::any* out) = 0;
};

// The document tree's data context: its registered sources, asked in registration order for the
// node the tree holds under an id. Sources are registered on the tree's thread; reads may come
// from any thread.
class DataContext final : public entity::NodeValueResolver {
 public:
  explicit DataContext(std::weak_ptr<entity::NodeOwner> tree) : tree_(std::move(tree)) {}

  void addSource(std::shared_ptr<DataContextSource> source);
  bool hasSources() const;
  // The union of the fields the sources declare.
  entity::ProKeyBitSet fields() const;

  // Nothing without sources; otherwise offers the value to each source until one handles it.
  void adjustFieldValue(const entity::NodeIdPtr& id, uint32_t field, uint32_t* value) override;
  // True as soon as one source resolves the value.
  bool resolveFieldValue(const entity::NodeIdPtr& id, uint32_t field, uint32_t index, std::any* out) override;

 private:
  std::vector<std::shared_ptr<DataContextSource>> snapshot() const;

  std::weak_ptr<entity::NodeOwner> tree_;
  mutable std::shared_mutex mutex_;
  std::vector<std::shared_ptr<DataContextSource>> sources_;
  entity::ProKeyBitSet fields_;
};

}  // namespace lyrx
