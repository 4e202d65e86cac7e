// Documents from arbitrary bytes loaded as a VERSION, saved and loaded again: nothing crashes, every
// node of the reloaded tree was in the first (only nodes inside instances stay behind), and saving
// it again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dataproc/tests/support/version_documents.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dataproc::testing::BuildPipeline first;
  first.receiver->receiveVersion(data, size);
  std::vector<uint8_t> saved = first.builder->saveVersion();
  if (saved.empty()) fail("the first save wrote nothing");

  dataproc::testing::BuildPipeline second;
  second.receiver->receiveVersion(saved.data(), saved.size());
  // Field values are compared through the saved bytes: a blob index is renumbered by the save, so
  // a reloaded record may intern differently while saying the same.
  auto before = first.nodeFields();
  for (const auto& [id, fields] : second.nodeFields())
    if (!before.count(id)) fail("a reloaded node was not in the first tree");
  if (second.builder->saveVersion() != saved) fail("the second save differs from the first");
  return 0;
}
