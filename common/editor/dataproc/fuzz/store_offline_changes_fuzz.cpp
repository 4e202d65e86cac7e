// The offline fold over a random sequence of node changes: what the store holds for a node is
// always a change of that node, the answer of a step is the node's entry afterwards, a change
// without guid leaves the store alone, and the nodes keep the order they were first met in.
// Input: three bytes per step. Byte 0: bits 0-2 the node (0: no guid), bits 3-4 the phase (none,
// created, removed, 2), bit 5 a type, bit 6 a parent index, bit 7 pass an earlier change again
// (byte 1 picks it). Byte 1: the name. Byte 2: bit 0 visible, bits 1-7 the opacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dataproc/src/utils/collab_util.h"
#include "dataproc/tests/support/version_documents.h"
#include "schema_gen/schema.h"

namespace {

uint64_t keyOf(const Schema::GUID& guid) {
  return (uint64_t(guid.sessionNumber()) << 32) | guid.localNumber();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using dataproc::testing::docNode;
  dataproc::OfflineChangeMap map;
  std::vector<std::shared_ptr<Schema::NodeChange>> passed;
  std::vector<uint64_t> firstMet;
  for (size_t at = 0; at + 3 <= size && at < 3 * 512; at += 3) {
    const uint8_t op = data[at], a = data[at + 1], b = data[at + 2];
    std::shared_ptr<Schema::NodeChange> change;
    if ((op & 0x80) && !passed.empty()) {
      change = passed[a % passed.size()];
    } else {
      const uint32_t local = op & 7;
      change = docNode(local, (op & 0x20) ? 4 : 0, (op & 0x40) ? 1 : 0, "p", "n" + std::to_string(a));
      const uint32_t phase = (op >> 3) & 3;
      if (phase) change->set_phase(Schema::NodePhase(phase - 1));
      if (b & 1) change->set_visible(true);
      change->set_opacity(float(b >> 1));
    }
    passed.push_back(change);
    std::shared_ptr<const Schema::GUID> guid = change->guid();
    const size_t before = map.size();
    std::shared_ptr<Schema::NodeChange> answer = dataproc::storeOfflineChanges(map, change);
    if (!guid) {
      if (answer || map.size() != before) std::abort();
      continue;
    }
    bool seen = false;
    for (uint64_t key : firstMet) seen = seen || key == keyOf(*guid);
    if (!seen) firstMet.push_back(keyOf(*guid));
    std::shared_ptr<Schema::NodeChange>* entry = map.find(*guid);
    if (!entry || *entry != answer) std::abort();
    if (map.entries().size() != firstMet.size()) std::abort();
    for (size_t i = 0; i < firstMet.size(); ++i) {
      const auto& [key, held] = map.entries()[i];
      if (keyOf(key) != firstMet[i]) std::abort();
      if (held && (!held->guid() || keyOf(*held->guid()) != firstMet[i])) std::abort();
    }
  }
  return 0;
}
