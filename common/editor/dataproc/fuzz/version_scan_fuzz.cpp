// The version scan of the fused build over arbitrary bytes: it fails or succeeds cleanly, and on
// success its records describe what the version parser finds: one top-level record per node change
// with its encoded length, nested counts inside the list, and the same blobs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dataproc/src/commands/build_command.h"
#include "kiwi/src/byte_buffer.h"
#include "schema/src/message_parser.h"
#include "schema_gen/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kiwi::ByteBuffer in(data, size);
  std::vector<std::shared_ptr<Schema::Blob>> blobs;
  std::vector<dataproc::DerivedNcSpan> spans;
  if (!dataproc::scanVersionForFusedDecode(in, nullptr, size, blobs, spans)) return 0;

  // The parser's view of the same bytes: node-change lengths and blob sizes.
  std::vector<uint64_t> lengths;
  std::vector<size_t> blobSizes;
  Schema::ChangeVisitor visitor;
  visitor.onNodeChange = [&lengths](kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema) {
    uint64_t start = bb.readIndex();
    if (!Schema::NodeChange::skip(bb, schema)) return false;
    lengths.push_back(bb.readIndex() - start);
    return true;
  };
  visitor.onBlob = [&blobSizes](std::shared_ptr<Schema::Blob> blob) {
    blobSizes.push_back(blob ? blob->bytes().size() : 0);
    return true;
  };
  kiwi::ByteBuffer again(data, size);
  if (!Schema::parseVersion(again, nullptr, visitor)) std::abort();
  if (again.readIndex() != in.readIndex()) std::abort();

  size_t top = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    const auto& span = spans[i];
    if (span.byteLength < 1 || uint64_t(span.byteLength) > size) std::abort();
    if (i + size_t(span.nestedCount) >= spans.size()) std::abort();
    if (top >= lengths.size() || uint64_t(span.byteLength) != lengths[top]) std::abort();
    ++top;
    i += size_t(span.nestedCount);
  }
  if (top != lengths.size() || blobs.size() != blobSizes.size()) std::abort();
  for (size_t i = 0; i < blobs.size(); ++i) {
    size_t n = blobs[i] ? blobs[i]->bytes().size() : 0;
    if (n != blobSizes[i]) std::abort();
  }
  return 0;
}
