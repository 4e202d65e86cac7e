#pragma once

#include "dataproc/src/tree/derived_field_provider.h"

namespace dataproc {

// Field 419 (parameterConsumptionMap) of an inheriting node: its source's map with the node's own
// entries applied on top. Results are memoised per thread by node and input words.
class ParameterConsumptionMapProvider : public DerivedFieldProvider {
 public:
  // Per-thread memo bound: at this many nodes it is emptied.
  static constexpr size_t kMemoNodeLimit = 262144;

  const entity::ProKeyBitSet& providedFields() const override;
  int32_t priority() const override { return 1; }
  bool provides(ITree* context, const NodePtr& node, uint32_t field) override;
  bool provideInto(ITree* context, const NodePtr& node, uint32_t field, uint32_t& word) override;

  // The node's own map word: for a top-level instance its override keeper's entries joined with
  // its layout view's, else its override keeper's own entry.
  static bool ownMapWord(const NodePtr& node, uint32_t& word);
  // Field 419 of the node it inherits from.
  static bool sourceMapWord(const NodePtr& node, uint32_t& word);
  // The calling thread's memo size (nodes).
  static size_t memoSize();
};

}  // namespace dataproc
