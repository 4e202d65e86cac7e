#include "dataproc/src/commands/build_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "dataproc/src/commands/reset_command.h"
#include "dataproc/src/utils/decode_util.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "dataproc/tests/support/version_documents.h"
#include "dataproc/tests/support/zstd_program.h"
#include "foundation/src/perf_recorder.h"
#include "foundation/tests/log_capture.h"
#include "kiwi/tests/support/schema_bytes.h"
#include "schema/src/message_parser.h"

namespace dataproc {
namespace {

using testing::Bytes;
using testing::docNode;
using testing::NodeChanges;

// The spans the scan records for a version of the node changes.
std::vector<DerivedNcSpan> scan(const NodeChanges& changes, bool* ok = nullptr) {
  Schema::Version version;
  version.set_nodeChanges(changes);
  kiwi::ByteBuffer out;
  EXPECT_TRUE(version.encode(out));
  kiwi::ByteBuffer in(out.data(), out.size());
  std::vector<std::shared_ptr<Schema::Blob>> blobs;
  std::vector<DerivedNcSpan> spans;
  bool result = scanVersionForFusedDecode(in, nullptr, out.size(), blobs, spans);
  if (ok)
    *ok = result;
  else
    EXPECT_TRUE(result);
  return spans;
}

size_t encodedSize(const Schema::NodeChange& change) {
  kiwi::ByteBuffer bb;
  EXPECT_TRUE(change.encode(bb));
  return bb.size();
}

TEST(VersionScan, RecordsNodeChangesAndTrackedFieldsInStreamOrder) {
  auto plain = docNode(1, 4, 0, "", "plain");
  auto painted = docNode(2, 4);
  painted->set_fillPaints({testing::solidPaint(1, 0, 0)});
  painted->set_fillGeometry({testing::blobPath(0)});
  auto empty = docNode(3, 4);
  empty->set_fillPaints({});
  auto parent = docNode(4, 16);
  auto child1 = docNode(5, 6);
  child1->set_fillGeometry({testing::blobPath(1)});
  auto child2 = docNode(6, 6);
  child2->set_fillGeometry({testing::blobPath(2)});
  parent->set_derivedSymbolData({child1, child2});

  struct Case {
    const char* name;
    testing::NodeChangePtr change;
    std::vector<std::pair<int32_t, int32_t>> nested;  // (record, nested) expected
  } cases[] = {
      {"no tracked field", plain, {{0, 0}}},
      {"fills and geometry", painted, {{0, 2}, {1, 0}, {2, 0}}},
      {"empty fills", empty, {{0, 1}, {1, 0}}},
      {"derived symbol data", parent, {{0, 4}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto spans = scan({c.change});
    ASSERT_EQ(spans.size(), c.nested.size());
    for (size_t i = 0; i < spans.size(); ++i)
      EXPECT_EQ(int32_t(spans[i].nestedCount), c.nested[i].second) << i;
    EXPECT_EQ(size_t(spans[0].byteLength), encodedSize(*c.change));
  }
  // An empty array is its count byte alone; nested node changes measure their own encoding.
  EXPECT_EQ(scan({empty})[1].byteLength, 1u);
  auto spans = scan({parent});
  EXPECT_EQ(size_t(spans[1].byteLength), encodedSize(*child1));
  EXPECT_EQ(size_t(spans[3].byteLength), encodedSize(*child2));
}

TEST(VersionScan, FailsOnFieldUnknownToBothSchemasAndOnTruncation) {
  // A version whose one node change carries field 500, which only a peer schema could skip.
  Bytes bytes = {2, 1, 0xF4, 0x03, 7, 0, 0};
  kiwi::ByteBuffer in(bytes.data(), bytes.size());
  std::vector<std::shared_ptr<Schema::Blob>> blobs;
  std::vector<DerivedNcSpan> spans;
  EXPECT_FALSE(scanVersionForFusedDecode(in, nullptr, bytes.size(), blobs, spans));

  Schema::Version version;
  version.set_nodeChanges({docNode(1, 4, 0, "", "name")});
  kiwi::ByteBuffer out;
  ASSERT_TRUE(version.encode(out));
  for (size_t cut = 0; cut < out.size(); ++cut) {
    kiwi::ByteBuffer part(out.data(), cut);
    blobs.clear();
    spans.clear();
    EXPECT_FALSE(scanVersionForFusedDecode(part, nullptr, cut, blobs, spans)) << cut;
  }
}

// The records of a change set by guid: (kind, fields but the guid).
std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, uint32_t>> records(const ChangeSetPtr& changes) {
  std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, uint32_t>> out;
  for (const auto& item : changes->items) {
    EXPECT_EQ(item.kind, 2);
    auto& fields = out[{item.guid.sessionNumber(), item.guid.localNumber()}];
    for (const auto& pair : item.property->fields())
      if (pair.field != 1) fields[pair.field] = pair.value;
  }
  return out;
}

TEST(BuildCommand, LegacyAndFusedBuildsGiveTheSameRecords) {
  auto doc = testing::sampleDocument();
  doc.changes.push_back(docNode(0, 4, 1, "z", "no guid"));
  Bytes plain = testing::versionMessage(doc.changes, doc.blobs);
  Bytes compressed = testing::runZstd("-3", plain);

  auto message = testing::decodeMessageOf(plain);
  ASSERT_TRUE(message && message->version());
  BuildCommand legacy(message->version());
  ChangeSetPtr expected = legacy.execute();
  ASSERT_TRUE(expected);
  EXPECT_EQ(expected->command, 1);
  EXPECT_EQ(expected->origin, 17);
  EXPECT_EQ(expected->items.size(), doc.changes.size() - 1);
  // The version let go of its node changes.
  EXPECT_TRUE(!message->version()->nodeChanges() || message->version()->nodeChanges()->empty());

  for (const Bytes* bytes : {&plain, &compressed}) {
    foundation::testing::LogCapture log;
    BuildCommand fused(bytes->data(), bytes->size());
    ChangeSetPtr changes = fused.execute();
    ASSERT_TRUE(changes);
    EXPECT_EQ(records(changes), records(expected));
    // Document order is kept.
    for (size_t i = 0; i < changes->items.size(); ++i)
      EXPECT_EQ(changes->items[i].guid.localNumber(), expected->items[i].guid.localNumber());
    EXPECT_TRUE(log.containsSubstring("[DocLoad] VERSION total: "));
    // A successful build gave its bytes up: a second run has nothing to build.
    EXPECT_FALSE(fused.execute());
  }
}

TEST(BuildCommand, PreScannedCommandUsesTheGivenSpansAndBlobs) {
  auto doc = testing::sampleDocument();
  Bytes plain = testing::versionMessage(doc.changes, doc.blobs);
  std::vector<std::shared_ptr<Schema::Blob>> blobs;
  std::vector<DerivedNcSpan> spans;
  {
    kiwi::ByteBuffer in(plain.data(), plain.size());
    Schema::MessageHeader header;
    Schema::MessageVisitor visitor;
    visitor.onVersion = [&](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
      return scanVersionForFusedDecode(bb, s, plain.size(), blobs, spans) ? Schema::VisitResult::Handled
                                                                          : Schema::VisitResult::Failed;
    };
    ASSERT_TRUE(Schema::parseMessage(in, nullptr, header, visitor));
  }
  EXPECT_EQ(blobs.size(), 2u);
  BuildCommand command(plain.data(), plain.size(), blobs, spans);
  ChangeSetPtr changes = command.execute();
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->items.size(), doc.changes.size());
}

TEST(BuildCommand, FailuresLeaveNoChangeSet) {
  auto doc = testing::sampleDocument();
  Bytes plain = testing::versionMessage(doc.changes, doc.blobs);
  Bytes compressed = testing::runZstd("-3 --no-check", plain);
  Bytes corrupt = compressed;
  corrupt[corrupt.size() / 2] ^= 0xFF;
  corrupt[corrupt.size() / 2 + 1] ^= 0x5A;
  Bytes truncated(plain.begin(), plain.begin() + plain.size() / 2);

  struct Case {
    const char* name;
    Bytes bytes;
    const char* log;
  } cases[] = {
      {"corrupt zstd frame", corrupt, "[BuildCommand] fused first pass"},
      {"truncated message", truncated, "[BuildCommand] fused first pass: parseMessage failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    foundation::testing::LogCapture log;
    BuildCommand command(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(command.execute());
    EXPECT_TRUE(log.containsSubstring(c.log));
  }
  // Without a version the legacy build has nothing to do.
  EXPECT_FALSE(BuildCommand(std::shared_ptr<Schema::Version>()).execute());
}

TEST(BuildCommand, MessageWithoutVersionBuildsAnEmptyChangeSet) {
  testing::enginePools();
  Bytes bytes = testing::versionMessage({}, {}, false);
  BuildCommand command(bytes.data(), bytes.size());
  ChangeSetPtr changes = command.execute();
  ASSERT_TRUE(changes);
  EXPECT_TRUE(changes->items.empty());
  EXPECT_EQ(changes->command, 1);
  auto reset = ResetCommand().execute();
  EXPECT_EQ(reset->command, 2);
  EXPECT_TRUE(reset->items.empty());
}

TEST(BuildCommand, BlobIndexOutsideTheListDropsOnlyThatNode) {
  auto doc = testing::sampleDocument();
  auto stray = docNode(20, 6, 10, "c", "stray");
  stray->set_fillGeometry({testing::blobPath(7)});
  doc.changes.push_back(stray);
  Bytes plain = testing::versionMessage(doc.changes, doc.blobs);
  auto message = testing::decodeMessageOf(plain);
  ChangeSetPtr legacy = BuildCommand(message->version()).execute();
  BuildCommand fusedCommand(plain.data(), plain.size());
  ChangeSetPtr fused = fusedCommand.execute();
  for (const auto& changes : {legacy, fused}) {
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->items.size(), doc.changes.size() - 1);
    for (const auto& item : changes->items) EXPECT_NE(item.guid.localNumber(), 20u);
  }
}

TEST(BuildCommand, CancellationFlagStopsTheBuild) {
  auto doc = testing::sampleDocument();
  Bytes plain = testing::versionMessage(doc.changes, doc.blobs);
  currentCancelFlag() = std::make_shared<bool>(true);
  foundation::testing::LogCapture log;
  auto message = testing::decodeMessageOf(plain);
  EXPECT_FALSE(BuildCommand(message->version()).execute());
  EXPECT_TRUE(log.containsSubstring("[BuildCommand] cancelled by timeout during legacy build"));
  BuildCommand fused(plain.data(), plain.size());
  EXPECT_FALSE(fused.execute());
  currentCancelFlag().reset();
}

TEST(FusedDecodeProfile, ReportsOnlyWithTheSwitchOnAndTheTopFifteenFields) {
  auto doc = testing::sampleDocument();
  Bytes plain = testing::versionMessage(doc.changes, doc.blobs);
  {
    foundation::testing::LogCapture log;
    BuildCommand command(plain.data(), plain.size());
    ASSERT_TRUE(command.execute());
    EXPECT_FALSE(log.containsSubstring("[FusedDecodeProfile]"));
    EXPECT_EQ(currentFusedDecodeProfile(), nullptr);
  }
  {
    setFusedDecodeProfilingEnabled(true);
    foundation::testing::LogCapture log;
    BuildCommand command(plain.data(), plain.size());
    ASSERT_TRUE(command.execute());
    setFusedDecodeProfilingEnabled(false);
    EXPECT_TRUE(
        log.containsSubstring("[FusedDecodeProfile] bytes=" + std::to_string(plain.size()) + " TOTAL="));
    EXPECT_TRUE(log.containsSubstring("[FusedDecodeProfile] nc_skip="));
    EXPECT_EQ(currentFusedDecodeProfile(), nullptr);
  }
  FusedDecodeProfile profile;
  for (uint32_t field = 1; field <= 20; ++field) profile.perField[field] = {0, 0, field * 10, 0};
  foundation::testing::LogCapture log;
  profile.report();
  int wire = 0;
  for (const auto& text : log.texts()) {
    if (text.find("wire_field") == std::string::npos) continue;
    ++wire;
    EXPECT_NE(text.find("hit_rate=0"), std::string::npos);
    // Fields 1 to 5 have the fewest missed bytes.
    EXPECT_EQ(text.find("miss_bytes=50 "), std::string::npos);
  }
  EXPECT_EQ(wire, 15);
}

// Keeps every event the process-wide recorder flushes.
class EventSink : public foundation::PerfSink {
 public:
  void exportEvents(std::span<const foundation::PerfEvent> batch) override {
    events.insert(events.end(), batch.begin(), batch.end());
  }
  void flush() override {}
  std::string_view name() const override { return "build events"; }
  bool isEnabled() const override { return true; }
  void setEnabled(bool) override {}
  // The events of one type and name code, in order.
  std::vector<foundation::PerfEvent> named(foundation::PerfEventType type, uint16_t code) const {
    std::vector<foundation::PerfEvent> out;
    for (const auto& event : events)
      if (event.type == uint8_t(type) && event.nameCode == code) out.push_back(event);
    return out;
  }
  std::vector<foundation::PerfEvent> events;
};

// The load path reports to the performance recorder: the build span of every command (with its
// byte size and memory), the tree build's scope, and the schema's arrival with its last bytes.
TEST(BuildCommand, ReportsItsPerformanceEvents) {
  auto& recorder = foundation::PerfRecorder::instance();
  foundation::PerfConfig config;
  config.sampleRate = 1.0;
  recorder.init(config);
  if (!recorder.canOpenScope(+foundation::PerfCategory::kIo))
    GTEST_SKIP() << "the recorder was set up without I/O";
  auto sink = std::make_shared<EventSink>();
  recorder.addSink(sink);
  recorder.flush();
  sink->events.clear();

  auto doc = testing::sampleDocument();
  Bytes plain = testing::versionMessage(doc.changes, doc.blobs);
  testing::BuildPipeline pipeline;
  pipeline.receiver->receiveVersion(plain.data(), plain.size());
  auto message = testing::decodeMessageOf(plain);
  pipeline.receiver->buildTree(message->version());
  Bytes garbage = {0x05, 'M'};  // not a schema: nothing is recorded for it
  pipeline.receiver->receiveSchema(garbage.data(), garbage.size());
  Bytes schema = kiwi::test_support::schemaBytes(
      {{"Message",
        2,
        {{"sessionID", kiwi::BinarySchema::kTypeUint, 1}, {"ackID", kiwi::BinarySchema::kTypeUint, 2}}}});
  pipeline.receiver->receiveSchema(schema.data(), schema.size());
  recorder.flush();

  using foundation::PerfEventType;
  auto spans = sink->named(PerfEventType::kSpan, uint16_t(foundation::PerfSpanName::kVersionDecode));
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].category, 16u);
  EXPECT_EQ(spans[0].args.at("size"), std::to_string(plain.size()));
  EXPECT_EQ(spans[1].args.at("size"), "0");
  for (const auto& span : spans) {
    const std::string& before = span.args.at("mem_before_mb");
    EXPECT_EQ(before.substr(before.size() - 7), ".000000") << before;
    EXPECT_GT(std::stod(before), 0);
  }
  auto scopes = sink->named(PerfEventType::kSpan, uint16_t(foundation::PerfSpanName::kDocumentBuildTree));
  ASSERT_EQ(scopes.size(), 3u);  // two tree builds and the receiver's own scope
  EXPECT_EQ(scopes[0].args.at("phase"), "node_tree_builder");
  EXPECT_EQ(scopes[0].args.at("change_count"), std::to_string(doc.changes.size()));
  EXPECT_EQ(scopes[0].args.at("final_cache_size"), std::to_string(doc.changes.size()));
  EXPECT_EQ(scopes[2].args.at("source"), "data_receiver");
  EXPECT_EQ(scopes[2].args.at("node_change_count"), std::to_string(doc.changes.size()));
  EXPECT_TRUE(scopes[2].args.count("build_ms"));
  auto received = sink->named(PerfEventType::kEvent, uint16_t(foundation::PerfEventName::kSchemaReceived));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args.at("size"), std::to_string(schema.size()));
  std::string tail;
  for (size_t i = schema.size() - 5; i < schema.size(); ++i) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", schema[i]);
    tail += hex;
  }
  EXPECT_EQ(received[0].args.at("tail_hex"), tail);
}

}  // namespace
}  // namespace dataproc
