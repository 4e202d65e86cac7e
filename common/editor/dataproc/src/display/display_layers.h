#pragma once

#include <memory>

#include "entity/src/nodes/base_node.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

class ITree;

// The bottom layer of a display node's view: reads the committed node of its id from the tree,
// live, on every call. Answers empty values once the tree or the node is gone.
class DisplayTreeLayer final : public entity::PropertyReader {
 public:
  DisplayTreeLayer(std::weak_ptr<ITree> tree, entity::NodeIdPtr nodeId)
      : tree_(std::move(tree)), nodeId_(std::move(nodeId)) {}

  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool inherit) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  entity::ProKeyBitSet keys(bool inherit) const override;
  bool getOwn(uint32_t field, uint32_t& out) const override;
  const entity::NodeIdPtr& nodeId() const override { return nodeId_; }

 private:
  // The committed node's property view, or empty.
  entity::PropertyReaderPtr committedView() const;

  std::weak_ptr<ITree> tree_;
  entity::NodeIdPtr nodeId_;
};

// One provider's data over the layers below: the provider's own values win field by field,
// everything else falls through.
class DisplayOverlayLayer final : public entity::PropertyReader {
 public:
  DisplayOverlayLayer(entity::PropertyReaderPtr top, entity::PropertyReaderPtr below)
      : top_(std::move(top)), below_(std::move(below)) {}

  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool inherit) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  entity::ProKeyBitSet keys(bool inherit) const override;
  bool getOwn(uint32_t field, uint32_t& out) const override;
  const entity::NodeIdPtr& nodeId() const override;

  const entity::PropertyReaderPtr& top() const { return top_; }
  const entity::PropertyReaderPtr& below() const { return below_; }

 private:
  entity::PropertyReaderPtr top_;
  entity::PropertyReaderPtr below_;
};

}  // namespace dataproc
