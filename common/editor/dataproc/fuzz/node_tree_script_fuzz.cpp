// Edit scripts from arbitrary bytes: inserts at any index, moves (also into a node's own
// subtree), field updates, type changes, removals, display-only commits and observer patches run
// on the tree editor beside a reference model; every commit, undo and redo must agree with it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dataproc/tests/support/tree_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dataproc::testing::ScriptRunner runner;
  dataproc::testing::ByteChoices choices(data, size);
  std::string failure = runner.run(choices, 400);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
