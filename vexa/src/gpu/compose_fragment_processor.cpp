#include "vexa/src/gpu/compose_fragment_processor.h"

namespace vexa {

ComposeFragmentProcessor::ComposeFragmentProcessor(std::vector<FragmentProcessor*> processors)
    : FragmentProcessor(ProcessorClassID<ComposeFragmentProcessor>()) {
  for (auto* processor : processors) registerChildProcessor(processor);
}

FragmentProcessor* ComposeFragmentProcessor::Make(BlockAllocator* allocator,
                                                  std::vector<FragmentProcessor*> processors) {
  if (processors.empty()) return nullptr;
  return MakeInAllocator<ComposeFragmentProcessor>(allocator, std::move(processors));
}

FragmentProcessor* ComposeFragmentProcessor::Make(BlockAllocator* allocator, FragmentProcessor* first,
                                                  FragmentProcessor* second) {
  if (first == nullptr) return second;
  if (second == nullptr) return first;
  std::vector<FragmentProcessor*> processors;
  for (auto* processor : {first, second}) {
    if (processor->classID() == ProcessorClassID<ComposeFragmentProcessor>()) {
      auto* compose = static_cast<ComposeFragmentProcessor*>(processor);
      for (auto* child : compose->releaseChildProcessors()) processors.push_back(child);
      compose->~ComposeFragmentProcessor();
    } else {
      processors.push_back(processor);
    }
  }
  return Make(allocator, std::move(processors));
}

void ComposeFragmentProcessor::emitCode(EmitArgs& args) const {
  const size_t count = numChildProcessors();
  std::string previous = args.inputColor;
  for (size_t i = 0; i + 1 < count; ++i) {
    std::string output = "out" + std::to_string(i);
    emitChild(i, previous, &output, args);
    previous = output;
  }
  emitChild(count - 1, previous, args);
}

}  // namespace vexa
