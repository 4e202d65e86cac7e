#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/include/dataproc/decode/fused_decode_support.h"
#include "dataproc/src/change_set.h"
#include "dataproc/src/commander.h"
#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// The calling thread's build cancellation flag; empty unless a caller installs one.
std::shared_ptr<bool>& currentCancelFlag();

// Reads one Version at the buffer's position without decoding it: appends its blobs and the span
// records of its node changes (one per node change, then one per heavy field, and those of the
// node changes in derivedSymbolData in place). Logs nothing; false when the Version cannot be read.
bool scanVersionForFusedDecode(kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema, uint64_t sizeHint,
                               std::vector<std::shared_ptr<Schema::Blob>>& blobs,
                               std::vector<DerivedNcSpan>& spans);

// Turns one document version into the change set the node tree is built from: one created record
// per node change that has a guid, in document order. Built from a decoded Version it copies each
// node change (the legacy build); built from raw Message bytes (zstd or plain) it streams them
// twice, scanning the spans first and then decoding each node change straight into its property
// set, so neither the decompressed message nor decoded node changes are held whole.
class BuildCommand : public Command {
 public:
  explicit BuildCommand(std::shared_ptr<Schema::Version> version);
  BuildCommand(const uint8_t* data, size_t size);
  BuildCommand(const uint8_t* data, size_t size, std::vector<std::shared_ptr<Schema::Blob>> blobs,
               std::vector<DerivedNcSpan> spans);

  // Empty when the build failed or was cancelled.
  ChangeSetPtr execute();

  // Command.
  void apply(ChangeSetPtr& changes) override { changes = execute(); }
  void revert(ChangeSetPtr& changes) override { changes.reset(); }

 private:
  ChangeSetPtr executeLegacy();
  ChangeSetPtr executeStreamingFused();

  std::shared_ptr<Schema::Version> version_;
  std::vector<uint8_t> bytes_;
  std::vector<std::shared_ptr<Schema::Blob>> blobs_;
  std::vector<DerivedNcSpan> spans_;
  bool preScanned_ = false;
};

// A new change set of a document build or graft: command `command`, origin 17.
ChangeSetPtr makeCommandChangeSet(int32_t command);

}  // namespace dataproc
