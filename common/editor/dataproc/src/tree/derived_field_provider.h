#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/property/pro_key_bit_set.h"

namespace dataproc {

class ITree;

// Supplies the values of fields a node derives from other nodes (for example the consumption map
// an inheriting node merges with its source's).
class DerivedFieldProvider {
 public:
  using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

  virtual ~DerivedFieldProvider() = default;
  virtual const entity::ProKeyBitSet& providedFields() const = 0;
  virtual int32_t priority() const = 0;
  virtual bool provides(ITree* context, const NodePtr& node, uint32_t field) = 0;
  // On true `word` is the supplied value's pool word.
  virtual bool provideInto(ITree* context, const NodePtr& node, uint32_t field, uint32_t& word) = 0;
  // The provided fields this provider supplies for the node.
  virtual void providedFieldsOf(entity::ProKeyBitSet& mask, ITree* context, const NodePtr& node);
  virtual bool providesOwn(ITree*, const NodePtr&, uint32_t) { return false; }
  virtual bool provideOwnInto(ITree*, const NodePtr&, uint32_t, uint32_t&) { return false; }
};

// The providers a tree holds and the union of the fields they supply.
class DerivedFieldRegistry {
 public:
  // An empty pointer is ignored.
  void add(std::shared_ptr<DerivedFieldProvider> provider);
  const std::vector<std::shared_ptr<DerivedFieldProvider>>& providers() const { return providers_; }
  const entity::ProKeyBitSet& providedFields() const { return fields_; }

 private:
  std::vector<std::shared_ptr<DerivedFieldProvider>> providers_;
  entity::ProKeyBitSet fields_;
};

}  // namespace dataproc
