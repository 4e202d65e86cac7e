#include "dataproc/src/commands/build_command.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "absl/log/log.h"
#include "dataproc/src/channels/blob_helper.h"
#include "dataproc/src/utils/byte_buffer_factory.h"
#include "dataproc/src/utils/decode_util.h"
#include "dataproc/src/utils/elapsed_time.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/property.h"
#include "foundation/src/perf_counters.h"
#include "foundation/src/perf_event.h"
#include "foundation/src/perf_recorder.h"
#include "schema/src/message_parser.h"
#include "schema/src/node_change.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

constexpr uint32_t kDerivedSymbolDataField = 126;
constexpr uint64_t kMaxReservedSpans = 262128;

bool isTrackedField(uint32_t field) {
  switch (field) {
    case 21:
    case 22:
    case 23:
    case 31:
    case 42:
    case 86:
    case 90:
    case 134:
    case 135:
    case 165:
      return true;
    default:
      return false;
  }
}

bool readScalarField(kiwi::ByteBuffer& bb, Schema::NodeFieldKind kind) {
  switch (kind) {
    case Schema::NodeFieldKind::Bool:
    case Schema::NodeFieldKind::Byte: {
      uint8_t b = 0;
      return bb.readByte(b);
    }
    case Schema::NodeFieldKind::Uint:
    case Schema::NodeFieldKind::Enum: {
      uint32_t u = 0;
      return bb.readVarUint(u);
    }
    case Schema::NodeFieldKind::Int: {
      int32_t i = 0;
      return bb.readVarInt(i);
    }
    case Schema::NodeFieldKind::Float: {
      float f = 0;
      return bb.readVarFloat(f);
    }
    default:
      return false;
  }
}

// Skips one field value of a node change the way the node-change skipper does.
bool skipNodeChangeField(kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema, uint32_t field) {
  const Schema::NodeFieldInfo* info = nullptr;
  if (field >= 1 && field <= Schema::kNodeFieldCount &&
      Schema::kNodeFields[field].kind != Schema::NodeFieldKind::None)
    info = &Schema::kNodeFields[field];
  if (!info || info->dropped) return schema && schema->skipNodeChangeField(bb, field);
  if (info->kind == Schema::NodeFieldKind::Pooled) return info->skipValue(bb, schema);
  return readScalarField(bb, info->kind);
}

uint32_t spanLength(uint64_t from, uint64_t to) {
  return uint32_t(std::min<uint64_t>(to - from, uint64_t(UINT32_MAX)));
}

bool scanNodeChange(kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema,
                    std::vector<DerivedNcSpan>& spans) {
  kiwi::NestingGuard guard;
  if (!guard.ok()) return false;
  uint64_t start = bb.readIndex();
  size_t record = spans.size();
  spans.push_back(DerivedNcSpan{});
  size_t after = spans.size();
  for (;;) {
    uint32_t field = 0;
    if (!bb.readVarUint(field)) return false;
    if (field == 0) {
      spans[record].byteLength = spanLength(start, bb.readIndex());
      spans[record].nestedCount = uint32_t(spans.size() - after);
      return true;
    }
    if (isTrackedField(field)) {
      size_t own = spans.size();
      spans.push_back(DerivedNcSpan{});
      uint64_t valueStart = bb.readIndex();
      if (!Schema::kNodeFields[field].skipValue(bb, schema)) return false;
      spans[own].byteLength = spanLength(valueStart, bb.readIndex());
      spans[own].nestedCount = uint32_t(spans.size() - own - 1);
      continue;
    }
    if (field == kDerivedSymbolDataField) {
      uint32_t count = 0;
      if (!bb.readVarUint(count)) return false;
      for (uint32_t i = 0; i < count; ++i)
        if (!scanNodeChange(bb, schema, spans)) return false;
      continue;
    }
    if (!skipNodeChangeField(bb, schema, field)) return false;
  }
}

// The working-set size in whole MiB, formatted as the span arguments carry it.
std::string mebibytes(uint64_t bytes) {
  return printfFixed(double(bytes / 1048576));
}

int64_t systemMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Clears the thread's current profile on every exit of a fused build.
struct ProfileScope {
  ~ProfileScope() { setCurrentFusedDecodeProfile(nullptr); }
};

// Node changes that name no node cannot be built; how many there were is reported once.
void reportWithoutGuid(uint64_t count) {
  if (count != 0) LOG(WARNING) << "[BuildCommand] skipped " << count << " node changes without guid";
}

}  // namespace

std::shared_ptr<bool>& currentCancelFlag() {
  thread_local std::shared_ptr<bool> flag;
  return flag;
}

bool scanVersionForFusedDecode(kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema, uint64_t sizeHint,
                               std::vector<std::shared_ptr<Schema::Blob>>& blobs,
                               std::vector<DerivedNcSpan>& spans) {
  uint64_t wanted = std::min<uint64_t>(sizeHint / 8, kMaxReservedSpans) + 16;
  if (spans.capacity() < wanted) spans.reserve(wanted);
  Schema::ChangeVisitor visitor;
  visitor.onNodeChange = [&spans](kiwi::ByteBuffer& in, const Schema::BinarySchema* s) {
    return scanNodeChange(in, s, spans);
  };
  visitor.onBlob = [&blobs](std::shared_ptr<Schema::Blob> blob) {
    blobs.push_back(std::move(blob));
    return true;
  };
  return Schema::parseVersion(bb, schema, visitor);
}

ChangeSetPtr makeCommandChangeSet(int32_t command) {
  auto changes = std::make_shared<ChangeSet>();
  changes->command = command;
  changes->origin = 17;
  return changes;
}

BuildCommand::BuildCommand(std::shared_ptr<Schema::Version> version) : version_(std::move(version)) {}

BuildCommand::BuildCommand(const uint8_t* data, size_t size) {
  if (data && size) bytes_.assign(data, data + size);
}

BuildCommand::BuildCommand(const uint8_t* data, size_t size, std::vector<std::shared_ptr<Schema::Blob>> blobs,
                           std::vector<DerivedNcSpan> spans)
    : blobs_(std::move(blobs)), spans_(std::move(spans)), preScanned_(true) {
  if (data && size) bytes_.assign(data, data + size);
}

ChangeSetPtr BuildCommand::execute() {
  auto& counters = foundation::PerfCounters::instance();
  uint64_t before = counters.memoryInfo().workingSetBytes;
  auto start = std::chrono::steady_clock::now();
  size_t size = bytes_.size();
  ChangeSetPtr result = bytes_.empty() ? executeLegacy() : executeStreamingFused();
  float ms = millisecondsSince(start);
  uint64_t after = counters.memoryInfo().workingSetBytes;
  int64_t durationUs = int64_t(1000.0f * ms);
  foundation::PerfRecorder::instance().recordSpan(+foundation::PerfCategory::kIo,
                                                  foundation::PerfSpanName::kVersionDecode,
                                                  systemMicros() - durationUs, durationUs,
                                                  {{"size", std::to_string(size)},
                                                   {"mem_before_mb", mebibytes(before)},
                                                   {"mem_after_mb", mebibytes(after)}});
  if (size != 0)
    LOG(INFO) << "[DocLoad] VERSION total: " << ms << " ms, size: " << double(size) / 1024.0 << " KB";
  return result;
}

ChangeSetPtr BuildCommand::executeLegacy() {
  if (!version_) return nullptr;
  ChangeSetPtr changes = makeCommandChangeSet(1);
  const auto* list = version_->nodeChanges();
  if (!list) return changes;
  // The version lets go of its node changes so that each is freed once copied.
  std::vector<std::shared_ptr<Schema::NodeChange>> nodeChanges = *list;
  version_->set_nodeChanges({});
  const auto* blobs = version_->blobs();
  if (blobs) changes->blobs = std::make_shared<const std::vector<std::shared_ptr<Schema::Blob>>>(*blobs);
  auto pools = entity::globalEntityPools();
  uint64_t withoutGuid = 0;
  changes->items.reserve(nodeChanges.size());
  for (auto& change : nodeChanges) {
    if (!change) continue;
    if (const auto& cancel = currentCancelFlag(); cancel && *cancel) {
      LOG(WARNING) << "[BuildCommand] cancelled by timeout during legacy build";
      return nullptr;
    }
    std::shared_ptr<const Schema::GUID> guid = change->guid();
    if (!guid) {
      ++withoutGuid;
      change.reset();
      continue;
    }
    // A blob index outside the list makes the node change unusable; it is dropped (reported).
    if (blobs && !resolve_node_change_blobs(*blobs, *change)) {
      change.reset();
      continue;
    }
    auto property = std::make_shared<entity::SharedProperty>();
    entity::copy_shared_property_fields(change, property);
    auto copy = std::make_shared<Schema::GUID>(*guid);
    property->set(1, pools ? pools->internGuid(1, copy) : 0xFFFFFFFFu);
    ChangeItem item;
    item.kind = 2;
    item.guid = *copy;
    item.property = std::move(property);
    changes->items.push_back(std::move(item));
    change.reset();
  }
  reportWithoutGuid(withoutGuid);
  return changes;
}

ChangeSetPtr BuildCommand::executeStreamingFused() {
  const Schema::BinarySchema* schema = currentBinarySchema();
  ProfileScope profileScope;
  std::unique_ptr<FusedDecodeProfile> profile;
  if (fusedDecodeProfilingEnabled()) {
    profile = std::make_unique<FusedDecodeProfile>();
    profile->bytes = bytes_.size();
    setCurrentFusedDecodeProfile(profile.get());
  }

  if (!preScanned_) {
    auto t = std::chrono::steady_clock::now();
    std::unique_ptr<kiwi::ByteBuffer> buffer = createByteBuffer(bytes_.data(), bytes_.size());
    if (!buffer) {
      LOG(ERROR) << "[BuildCommand] fused first pass: failed to create ByteBuffer";
      return nullptr;
    }
    Schema::MessageHeader header;
    Schema::MessageVisitor visitor;
    visitor.onVersion = [this](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
      return scanVersionForFusedDecode(bb, s, bytes_.size(), blobs_, spans_) ? Schema::VisitResult::Handled
                                                                             : Schema::VisitResult::Failed;
    };
    if (!Schema::parseMessage(*buffer, schema, header, visitor)) {
      LOG(ERROR) << "[BuildCommand] fused first pass: parseMessage failed";
      return nullptr;
    }
    if (profile) profile->pass1Time = nanosecondsSince(t);
  }

  ChangeSetPtr changes = makeCommandChangeSet(1);
  auto pools = entity::globalEntityPools();
  if (!pools) {
    LOG(ERROR) << "[BuildCommand] fused: EntityPools missing";
    return nullptr;
  }
  auto state = std::make_unique<FusedDecodeState>();
  state->spans.spans = &spans_;
  std::unique_ptr<kiwi::ByteBuffer> buffer = createByteBuffer(bytes_.data(), bytes_.size());
  if (!buffer) {
    LOG(ERROR) << "[BuildCommand] fused second pass: failed to create ByteBuffer";
    return nullptr;
  }
  auto t = std::chrono::steady_clock::now();
  Schema::ChangeVisitor inner;
  inner.onNodeChange = [&](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
    auto property = std::make_shared<entity::SharedProperty>();
    if (const auto& cancel = currentCancelFlag(); cancel && *cancel) return false;
    std::shared_ptr<Schema::GUID> guid;
    if (!decodeNodeChangeFused(bb, s, *pools, blobs_, state->paintMemo, *state->fieldMemos,
                               state->elementMemo, state->spans, nullptr, guid, *property, false))
      return false;
    if (!guid) ++state->withoutGuid;
    if (guid) {
      ChangeItem item;
      item.kind = 2;
      item.guid = *guid;
      item.property = std::move(property);
      changes->items.push_back(std::move(item));
    }
    return true;
  };
  Schema::MessageHeader header;
  Schema::MessageVisitor visitor;
  visitor.onVersion = [&inner](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
    return Schema::parseVersion(bb, s, inner) ? Schema::VisitResult::Handled : Schema::VisitResult::Failed;
  };
  if (!Schema::parseMessage(*buffer, schema, header, visitor)) {
    LOG(ERROR) << "[BuildCommand] fused second pass: parseMessage failed";
    return nullptr;
  }
  if (profile) {
    profile->pass2Time = nanosecondsSince(t);
    profile->collect(*state);
  }
  reportWithoutGuid(state->withoutGuid);
  buffer.reset();
  std::vector<uint8_t>().swap(bytes_);
  changes->blobs = std::make_shared<const std::vector<std::shared_ptr<Schema::Blob>>>(std::move(blobs_));
  std::vector<std::shared_ptr<Schema::Blob>>().swap(blobs_);
  std::vector<DerivedNcSpan>().swap(spans_);
  if (profile) profile->report();
  return changes;
}

}  // namespace dataproc
