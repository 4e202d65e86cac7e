#pragma once

#include <vector>

#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// Runs its children in sequence, each on the previous one's output.
class ComposeFragmentProcessor final : public FragmentProcessor {
 public:
  // One composition of both (a composition given on either side is flattened into the list);
  // either alone when the other is null.
  static FragmentProcessor* Make(BlockAllocator* allocator, FragmentProcessor* first,
                                 FragmentProcessor* second);
  // A composition of the processors in order; null for none.
  static FragmentProcessor* Make(BlockAllocator* allocator, std::vector<FragmentProcessor*> processors);

  std::string name() const override { return "ComposeFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;

 private:
  explicit ComposeFragmentProcessor(std::vector<FragmentProcessor*> processors);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);
};

}  // namespace vexa
