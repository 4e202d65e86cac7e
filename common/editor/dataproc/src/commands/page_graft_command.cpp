#include "dataproc/src/commands/page_graft_command.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "absl/log/log.h"
#include "dataproc/src/channels/blob_helper.h"
#include "dataproc/src/utils/byte_buffer_factory.h"
#include "dataproc/src/utils/collab_util.h"
#include "dataproc/src/utils/decode_util.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/property.h"
#include "foundation/src/perf_counters.h"
#include "foundation/src/perf_event.h"
#include "foundation/src/perf_recorder.h"
#include "schema/src/message_parser.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

ChangeSetPtr graftChangeSet() {
  auto changes = std::make_shared<ChangeSet>();
  changes->kind = 1;
  changes->command = 3;
  changes->origin = 17;
  return changes;
}

bool isCreated(const Schema::NodeChange& change) {
  auto phase = change.fieldValue(2);
  return phase && *phase == 0;
}

// The created record of a node change that has a guid.
void appendCreated(ChangeSet& changes, const std::shared_ptr<Schema::NodeChange>& change,
                   const Schema::GUID& guid) {
  auto property = std::make_shared<entity::SharedProperty>();
  entity::copy_shared_property_fields(change, property);
  set_property_guid(*property, guid);
  ChangeItem item;
  item.kind = 2;
  item.guid = guid;
  item.property = std::move(property);
  changes.items.push_back(std::move(item));
}

std::string megabytes(uint64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", double(bytes) / 1048576.0);
  return text;
}

}  // namespace

ChangeSetPtr PageGraftCommand::execute() {
  return bytes_.empty() ? executeDecoded() : executeStreaming();
}

ChangeSetPtr PageGraftCommand::executeStreaming() {
  auto& counters = foundation::PerfCounters::instance();
  uint64_t memBefore = counters.memoryInfo().workingSetBytes;
  auto start = std::chrono::steady_clock::now();
  const Schema::BinarySchema* schema = currentBinarySchema();

  BlobList blobs;
  {
    std::unique_ptr<kiwi::ByteBuffer> buffer = createByteBuffer(bytes_.data(), bytes_.size());
    if (!buffer) {
      LOG(ERROR) << "[PageGraftCommand] first pass: failed to create ByteBuffer";
      return nullptr;
    }
    Schema::MessageHeader header;
    Schema::MessageVisitor visitor;
    visitor.onMutation = [&blobs](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
      Schema::MutationHeader mutationHeader;
      Schema::ChangeVisitor changes;
      changes.onBlob = [&blobs](std::shared_ptr<Schema::Blob> blob) {
        blobs.push_back(std::move(blob));
        return true;
      };
      return Schema::parseMutation(bb, s, mutationHeader, changes) ? Schema::VisitResult::Handled
                                                                   : Schema::VisitResult::Failed;
    };
    if (!Schema::parseMessage(*buffer, schema, header, visitor)) {
      LOG(ERROR) << "[PageGraftCommand] first pass: parseMessage failed";
      return nullptr;
    }
  }

  ChangeSetPtr changes = graftChangeSet();
  {
    std::unique_ptr<kiwi::ByteBuffer> buffer = createByteBuffer(bytes_.data(), bytes_.size());
    if (!buffer) {
      LOG(ERROR) << "[PageGraftCommand] second pass: failed to create ByteBuffer";
      return nullptr;
    }
    Schema::MessageHeader header;
    Schema::MessageVisitor visitor;
    visitor.onMutation = [&blobs, &changes](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
      Schema::MutationHeader mutationHeader;
      Schema::ChangeVisitor visitor;
      visitor.onNodeChange = [&blobs, &changes](kiwi::ByteBuffer& in, const Schema::BinarySchema* sc) {
        auto change = std::make_shared<Schema::NodeChange>();
        if (!change->decode(in, sc)) return false;
        std::shared_ptr<const Schema::GUID> guid = change->guid();
        if (!guid || !isCreated(*change)) return true;
        // A node change that refers to a blob outside the list was reported and is left out.
        if (!resolve_node_change_blobs(blobs, *change)) return true;
        appendCreated(*changes, change, *guid);
        return true;
      };
      return Schema::parseMutation(bb, s, mutationHeader, visitor) ? Schema::VisitResult::Handled
                                                                   : Schema::VisitResult::Failed;
    };
    if (!Schema::parseMessage(*buffer, schema, header, visitor)) {
      LOG(ERROR) << "[PageGraftCommand] second pass: parseMessage failed";
      return nullptr;
    }
  }
  changes->changeCount = changes->items.size();

  int64_t durationUs =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  uint64_t memAfter = counters.memoryInfo().workingSetBytes;
  foundation::PerfRecorder::instance().recordSpan(+foundation::PerfCategory::kIo,
                                                  foundation::PerfSpanName::kPageGraftDecode,
                                                  nowUs - durationUs, durationUs,
                                                  {{"size", std::to_string(bytes_.size())},
                                                   {"mem_before_mb", megabytes(memBefore)},
                                                   {"mem_after_mb", megabytes(memAfter)}});
  std::vector<uint8_t>().swap(bytes_);
  return changes;
}

ChangeSetPtr PageGraftCommand::executeDecoded() {
  if (!mutation_ || !mutation_->nodeChanges() || mutation_->nodeChanges()->empty()) return nullptr;
  ChangeSetPtr changes = graftChangeSet();
  const BlobList* blobs = mutation_->blobs();
  for (const auto& change : *mutation_->nodeChanges()) {
    if (!change) continue;
    std::shared_ptr<const Schema::GUID> guid = change->guid();
    if (!guid) {
      LOG(WARNING) << "[PageGraftCommand] nodeChange missing guid, skip";
      continue;
    }
    if (!isCreated(*change)) continue;
    if (blobs && !resolve_node_change_blobs(*blobs, *change)) continue;
    appendCreated(*changes, change, *guid);
  }
  changes->changeCount = changes->items.size();
  return changes;
}

}  // namespace dataproc
