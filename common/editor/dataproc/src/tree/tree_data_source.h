#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/property/pro_key_bit_set.h"

namespace dataproc {

class ITree;

// Supplies values of some node fields from outside the node's own data (bound parameters, for
// example). The tree's data source consults a listener only for the fields it names.
class FieldListener {
 public:
  using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

  virtual ~FieldListener() = default;
  // The fields the listener answers for; the same object on every call.
  virtual const entity::ProKeyBitSet& fields() const = 0;
  virtual bool watchesFields() const { return true; }
  virtual bool hasValue(ITree* tree, const NodePtr& node, uint32_t field) const = 0;
  virtual bool getValue(ITree* tree, const NodePtr& node, uint32_t field, uint32_t* out) const = 0;
  virtual bool resolveValue(ITree* tree, const NodePtr& node, uint32_t field, uint32_t index,
                            uint32_t* out) const = 0;
  virtual bool rewritesValues() const { return false; }
};
using FieldListenerPtr = std::shared_ptr<FieldListener>;

// The field listeners of a tree, indexed by the fields each watches.
class TreeDataSource {
 public:
  // Ignores an empty listener.
  void add(const FieldListenerPtr& listener);
  void remove(const FieldListenerPtr& listener);
  bool empty() const;
  // The listeners that watch the field, in registration order.
  std::vector<FieldListenerPtr> listenersFor(uint32_t field) const;

 private:
  mutable std::mutex mutex_;
  std::vector<FieldListenerPtr> listeners_;
  std::vector<std::pair<uint32_t, FieldListenerPtr>> index_;
};

// The node holds a value of its own for the field, or an overriding one.
bool holdsOwnFieldValue(const entity::BaseNodeMixin& node, uint32_t field);
// The node's source (the node it takes its values from, through its tree) holds the field.
bool sourceHasField(const entity::BaseNodeMixin& node, uint32_t field);

// Answers for field 419 (the parameter-consumption map) of nodes that hold one and whose source
// knows it.
class ParameterConsumptionListener : public FieldListener {
 public:
  static constexpr uint32_t kField = 419;

  const entity::ProKeyBitSet& fields() const override;
  bool hasValue(ITree* tree, const NodePtr& node, uint32_t field) const override;
  bool getValue(ITree* tree, const NodePtr& node, uint32_t field, uint32_t* out) const override;
  bool resolveValue(ITree* tree, const NodePtr& node, uint32_t field, uint32_t index,
                    uint32_t* out) const override;
};

}  // namespace dataproc
