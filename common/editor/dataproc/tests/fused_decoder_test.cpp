#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dataproc/include/dataproc/decode/fused_decode_support.h"
#include "dataproc/src/commands/build_command.h"
#include "dataproc/src/decode/fused_interning.h"
#include "dataproc/src/utils/decode_util.h"
#include "dataproc/src/utils/zstd_stream_byte_buffer.h"
#include "dataproc/tests/support/version_documents.h"
#include "dataproc/tests/support/version_script.h"
#include "dataproc/tests/support/zstd_program.h"
#include "entity/src/pools/entity_pools.h"
#include "schema/src/message_parser.h"
#include "schema/src/node_change.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using ByGuid = std::map<std::pair<uint32_t, uint32_t>, Pairs>;

Pairs pairsOf(const Schema::NodeChange& fields) {
  Pairs out;
  for (const auto& p : fields.fields()) out.emplace_back(p.field, p.value);
  return out;
}

std::shared_ptr<entity::EntityPools> freshPools() {
  auto pools = std::make_shared<entity::EntityPools>();
  entity::publishEntityPools(pools);
  return pools;
}

// How one fused run is set up.
struct Variant {
  const char* name;
  bool spans = true;
  bool memos = true;
  uint64_t compaction = 0;  // a zstd stream buffer dropping passed bytes at this many; 0: in memory
};

void disableMemos(FusedDecodeState& state) {
  for (size_t f = 0; f < kFusedFieldCount; ++f) {
    (*state.fieldMemos)[f].fieldNumber = int32_t(f);
    (*state.fieldMemos)[f].enabled = false;
  }
  state.elementMemo.enabled = false;
  state.paintMemo.enabled = false;
}

std::unique_ptr<kiwi::ByteBuffer> bufferOf(const testing::Bytes& plain, const testing::Bytes& compressed,
                                           uint64_t compaction) {
  if (!compaction) return std::make_unique<kiwi::ByteBuffer>(plain.data(), plain.size());
  auto stream = std::make_unique<ZstdStreamByteBuffer>(compressed.data(), compressed.size(), 4096);
  stream->setCompactionThresholdForTest(compaction);
  return stream;
}

// Decodes every node change of a Message through the scan and the fused decoder, the way a fused
// build does, keeping each node's pairs by guid. False when a pass failed.
bool fusedDecodeAll(const testing::Bytes& bytes, const Schema::BinarySchema* schema,
                    entity::EntityPools& pools, const Variant& v, ByGuid& out, FusedDecodeState& state) {
  testing::Bytes compressed = v.compaction ? testing::runZstd("-3", bytes) : testing::Bytes();
  std::vector<std::shared_ptr<Schema::Blob>> blobs;
  std::vector<DerivedNcSpan> spans;
  {
    auto bb = bufferOf(bytes, compressed, v.compaction);
    Schema::MessageHeader header;
    Schema::MessageVisitor visitor;
    visitor.onVersion = [&](kiwi::ByteBuffer& in, const Schema::BinarySchema* s) {
      return scanVersionForFusedDecode(in, s, bytes.size(), blobs, spans) ? Schema::VisitResult::Handled
                                                                          : Schema::VisitResult::Failed;
    };
    if (!Schema::parseMessage(*bb, schema, header, visitor)) return false;
  }
  if (v.spans) state.spans.spans = &spans;
  if (!v.memos) disableMemos(state);
  auto bb = bufferOf(bytes, compressed, v.compaction);
  Schema::ChangeVisitor inner;
  inner.onNodeChange = [&](kiwi::ByteBuffer& in, const Schema::BinarySchema* s) {
    Schema::NodeChange fields;
    std::shared_ptr<Schema::GUID> guid;
    if (!decodeNodeChangeFused(in, s, pools, blobs, state.paintMemo, *state.fieldMemos, state.elementMemo,
                               state.spans, nullptr, guid, fields, false))
      return false;
    if (guid) out[{guid->sessionNumber(), guid->localNumber()}] = pairsOf(fields);
    return true;
  };
  Schema::MessageHeader header;
  Schema::MessageVisitor visitor;
  visitor.onVersion = [&](kiwi::ByteBuffer& in, const Schema::BinarySchema* s) {
    return Schema::parseVersion(in, s, inner) ? Schema::VisitResult::Handled : Schema::VisitResult::Failed;
  };
  return Schema::parseMessage(*bb, schema, header, visitor);
}

// The legacy build of the same Message: a decoded node change tree, blobs resolved, fields copied.
bool legacyDecodeAll(const testing::Bytes& bytes, ByGuid& out) {
  auto message = decodeMessage(bytes.data(), bytes.size());
  if (!message || !message->version()) return false;
  BuildCommand command(message->version());
  ChangeSetPtr changes = command.execute();
  if (!changes) return false;
  for (const auto& item : changes->items)
    out[{item.guid.sessionNumber(), item.guid.localNumber()}] = pairsOf(*item.property);
  return true;
}

std::string firstDifference(const ByGuid& want, const ByGuid& got) {
  for (const auto& [guid, pairs] : want) {
    auto it = got.find(guid);
    std::string id = std::to_string(guid.first) + ":" + std::to_string(guid.second);
    if (it == got.end()) return id + " missing";
    std::map<uint32_t, uint32_t> a(pairs.begin(), pairs.end()), b(it->second.begin(), it->second.end());
    for (const auto& [f, w] : a)
      if (!b.count(f) || b[f] != w)
        return id + " field " + std::to_string(f) + " want " + std::to_string(w) + " got " +
               (b.count(f) ? std::to_string(b[f]) : std::string("none"));
    for (const auto& [f, w] : b)
      if (!a.count(f)) return id + " extra field " + std::to_string(f);
  }
  if (got.size() != want.size()) return "node counts differ";
  return "";
}

// --- The field table ---------------------------------------------------------------------------

std::string scalarText(const FusedFieldRow& row) {
  return row.type;
}

TEST(FusedFieldTable, MatchesTheRowsAndCountsOfTheFieldList) {
  std::ifstream in(std::string(TOVRA_SOURCE_DIR) +
                   "/common/editor/dataproc/tests/support/fused_field_rows.txt");
  ASSERT_TRUE(in);
  const auto& table = fusedFieldTable();
  std::string line;
  size_t rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    uint32_t number = 0;
    std::string name, type, family, marks;
    fields >> number >> name >> type >> family >> marks;
    ASSERT_LT(number, kFusedFieldCount);
    EXPECT_EQ(number, rows) << line;
    ++rows;
    const FusedFieldRow& row = table[number];
    SCOPED_TRACE(line);
    EXPECT_EQ(fusedFamilyName(row.family), family);
    EXPECT_EQ(row.blobs, marks.find('b') != std::string::npos);
    EXPECT_EQ(row.decodeFirst, marks.find('d') != std::string::npos);
    if (family == "end" || family == "skip") continue;
    if (name != "-") EXPECT_EQ(std::string(row.name), name);
    std::string want = type;
    bool list = want.size() > 2 && want.compare(want.size() - 2, 2, "[]") == 0;
    if (list) want.resize(want.size() - 2);
    EXPECT_EQ(row.isArray, list);
    EXPECT_EQ(scalarText(row), want);
  }
  EXPECT_EQ(rows, kFusedFieldCount);

  std::map<std::string, int> families;
  std::map<FusedScalar, int> scalars;
  for (const auto& row : table) {
    ++families[fusedFamilyName(row.family)];
    if (row.family == FusedFamily::Scalar) ++scalars[row.scalar];
  }
  const std::map<std::string, int> wantFamilies = {
      {"scalar", 201},     {"phase", 1}, {"string", 33},    {"value", 39},      {"message", 99},
      {"array", 30},       {"span", 6},  {"paint-list", 4}, {"scalar-list", 7}, {"large-scalar", 5},
      {"nested-nodes", 1}, {"skip", 1},  {"end", 1}};
  EXPECT_EQ(families, wantFamilies);
  EXPECT_EQ(scalars[FusedScalar::Bool], 71);
  EXPECT_EQ(scalars[FusedScalar::Uint] + scalars[FusedScalar::Enum], 91);
  EXPECT_EQ(scalars[FusedScalar::Float], 36);
  EXPECT_EQ(scalars[FusedScalar::Int], 3);
}

// --- Equivalence with kiwi-schema documents ----------------------------------------------------

// Random documents written by kiwi-schema as a newer peer (unknown fields of every kind), with
// values repeated across nodes, nested derivedSymbolData, blobs and 64-bit fields: the fused
// decoder with and without spans, with every memo off and over a stream that drops every byte
// left behind an unpinned position gives the legacy build's words for every node.
TEST(FusedDecoder, GivesTheLegacyWordsForRandomPeerDocumentsInEveryVariant) {
  if (!testing::versionScriptAvailable()) GTEST_SKIP() << "node with kiwi-schema is not installed";
  const std::string dir = ::testing::TempDir() + "/fused_versions_" + std::to_string(::getpid());
  constexpr int kDocuments = 10;
  std::string output;
  ASSERT_TRUE(testing::runVersionScript(
      "generate --repeat --out " + dir + " --count " + std::to_string(kDocuments) + " --seed 11 --nodes 60",
      output))
      << output;
  testing::Bytes schemaBytes = testing::readFile(dir + "/peer_schema.bin");
  ASSERT_TRUE(setBinarySchema(schemaBytes.data(), schemaBytes.size()));
  const Schema::BinarySchema* schema = currentBinarySchema();
  ASSERT_NE(schema, nullptr);
  const Variant variants[] = {
      {"fused"},
      {"without spans", false, true},
      {"memos off", true, false},
      {"stream, tiny compaction", true, true, 1},
      {"stream, no spans, memos off", false, false, 1},
  };
  uint64_t hits = 0, elementHits = 0, paintHits = 0;
  for (int i = 0; i < kDocuments; ++i) {
    SCOPED_TRACE("document " + std::to_string(i));
    testing::Bytes bytes = testing::readFile(dir + "/doc" + std::to_string(i) + ".bin");
    auto pools = freshPools();
    ByGuid legacy;
    ASSERT_TRUE(legacyDecodeAll(bytes, legacy));
    ASSERT_GT(legacy.size(), 4u);
    for (const Variant& v : variants) {
      SCOPED_TRACE(v.name);
      FusedDecodeState state;
      ByGuid fused;
      ASSERT_TRUE(fusedDecodeAll(bytes, schema, *pools, v, fused, state));
      EXPECT_EQ(firstDifference(legacy, fused), "");
      if (v.spans) EXPECT_EQ(state.spans.next, state.spans.spans->size());
      for (const auto& memo : *state.fieldMemos) hits += memo.hits;
      elementHits += state.elementMemo.hits;
      paintHits += state.paintMemo.hits;
      if (!v.memos) {
        for (const auto& memo : *state.fieldMemos) EXPECT_EQ(memo.hits, 0u);
        EXPECT_EQ(state.elementMemo.hits + state.paintMemo.hits, 0u);
      }
    }
  }
  // The documents repeat values, so the memos were used.
  EXPECT_GT(hits, 100u);
  EXPECT_GT(elementHits, 0u);
  EXPECT_GT(paintHits + hits, 0u);
  std::filesystem::remove_all(dir);
}

// --- Memo effect --------------------------------------------------------------------------------

testing::Bytes versionOf(const testing::NodeChanges& changes,
                         const std::vector<std::shared_ptr<Schema::Blob>>& blobs = {}) {
  return testing::versionMessage(changes, blobs);
}

TEST(FusedDecoder, DecodesAndInternsARepeatedValueOncePerFieldButGuidsEveryTime) {
  auto pools = freshPools();
  testing::NodeChanges changes;
  for (uint32_t i = 1; i <= 4; ++i) {
    auto node = testing::docNode(i, 4, 1);
    node->set_fillPaints({testing::solidPaint(1, 0, 0)});
    node->set_name("same");
    changes.push_back(node);
  }
  // The same bytes in a second field are decoded and interned again there.
  changes.back()->set_strokePaints({testing::solidPaint(1, 0, 0)});
  testing::Bytes bytes = versionOf(changes);

  auto paintPool = pools->typedPoolForField<Schema::Paint>(21);
  auto guidPool = pools->typedPoolForField<Schema::GUID>(1);
  auto parentPool = pools->typedPoolForField<Schema::ParentIndex>(3);
  ASSERT_TRUE(paintPool && guidPool && parentPool);
  uint64_t paintCalls = paintPool->internCalls(), guidCalls = guidPool->internCalls();
  uint64_t parentCalls = parentPool->internCalls();

  FusedDecodeState state;
  ByGuid fused;
  ASSERT_TRUE(fusedDecodeAll(bytes, nullptr, *pools, Variant{"fused"}, fused, state));
  EXPECT_EQ(paintPool->internCalls() - paintCalls, 1u);  // one paint: the paint memo serves field 22
  // Each node's guid, and the guid inside each parent index, every time.
  EXPECT_EQ(guidPool->internCalls() - guidCalls, 8u);
  EXPECT_EQ(parentPool->internCalls() - parentCalls, 4u);
  const FieldMemoTable& memos = *state.fieldMemos;
  EXPECT_EQ(memos[21].hits, 3u);
  EXPECT_EQ(memos[21].misses, 1u);
  EXPECT_EQ(memos[22].misses, 1u);
  EXPECT_EQ(memos[5].hits, 3u);
  EXPECT_FALSE(memos[1].enabled);
  EXPECT_FALSE(memos[3].enabled);
  EXPECT_TRUE(memos[1].ids.empty());
  EXPECT_EQ(state.paintMemo.hits, 1u);
  std::set<uint32_t> fills;
  for (const auto& [guid, pairs] : fused)
    for (const auto& [f, w] : pairs)
      if (f == 21) fills.insert(w);
  EXPECT_EQ(fills.size(), 1u);
}

TEST(FusedDecoder, ARepeatedNestedElementIsNotDecodedAgainAndLaterNodesKeepTheirSpans) {
  auto pools = freshPools();
  std::vector<std::shared_ptr<Schema::Blob>> blobs = {testing::blobOf({1, 2, 3}), testing::blobOf({4, 5})};
  auto element = testing::docNode(90, 5);
  element->set_fillGeometry({testing::blobPath(0)});
  testing::NodeChanges changes;
  for (uint32_t i = 1; i <= 3; ++i) {
    auto node = testing::docNode(i, 4);
    node->set_derivedSymbolData({element, element});
    node->set_fillGeometry({testing::blobPath(i % 2)});
    node->set_strokeGeometry({testing::blobPath(1)});
    changes.push_back(node);
  }
  testing::Bytes bytes = versionOf(changes, blobs);
  ByGuid legacy;
  ASSERT_TRUE(legacyDecodeAll(bytes, legacy));
  for (bool spans : {true, false}) {
    SCOPED_TRACE(spans);
    FusedDecodeState state;
    ByGuid fused;
    ASSERT_TRUE(fusedDecodeAll(bytes, nullptr, *pools, Variant{"fused", spans}, fused, state));
    EXPECT_EQ(firstDifference(legacy, fused), "");
    EXPECT_EQ(state.elementMemo.misses, 1u);
    EXPECT_EQ(state.elementMemo.hits, 5u);
    if (spans) EXPECT_EQ(state.spans.next, state.spans.spans->size());
  }
}

// --- Single node changes -------------------------------------------------------------------------

// Runs the decoder over the encoded fields of one node change (`bytes` ends with its 0).
struct One {
  bool ok = false;
  Pairs pairs;
  std::shared_ptr<Schema::GUID> guid;
  uint64_t end = 0;
};
One decodeOne(const std::vector<uint8_t>& bytes, entity::EntityPools& pools,
              const Schema::BinarySchema* schema = nullptr, bool nested = false) {
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  FusedDecodeState state;
  One r;
  Schema::NodeChange fields;
  r.ok = decodeNodeChangeFused(bb, schema, pools, {}, state.paintMemo, *state.fieldMemos, state.elementMemo,
                               state.spans, nullptr, r.guid, fields, nested);
  r.pairs = pairsOf(fields);
  r.end = bb.readIndex();
  return r;
}

std::vector<uint8_t> encoded(const Schema::NodeChange& change) {
  kiwi::ByteBuffer bb;
  EXPECT_TRUE(change.encode(bb));
  return std::vector<uint8_t>(bb.data(), bb.data() + bb.size());
}

TEST(FusedDecoder, ScalarFamiliesWriteTheirWords) {
  auto pools = freshPools();
  const uint32_t empty = pools->arrayPool().emptyArrayId();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool nested;
    Pairs want;
  } cases[] = {
      {"only the end", {0}, false, {}},
      {"a bool byte of 2 is 1", {6, 2, 0}, false, {{6, 1}}},
      {"gridRowGap 1.0", {241, 1, 127, 0, 0, 0, 0}, false, {{241, 0x3F800000u}}},
      {"overrideLevel -1", {239, 2, 1, 0}, false, {}},
      {"phase dropped at the top", {2, 1, 0}, false, {}},
      {"phase kept when nested", {2, 1, 0}, true, {{2, 1}}},
      {"empty variableScopes", {224, 1, 0, 0}, false, {{224, empty}}},
      {"empty dashPattern", {89, 0, 0}, false, {{89, empty}}},
      {"a field twice keeps the later word", {6, 1, 6, 0, 0}, false, {{6, 0}}},
  };
  // overrideLevel is field 383: varuint 383 = 0xFF 0x02, zigzag -1 = 1.
  cases[3].bytes = {0xFF, 0x02, 1, 0};
  cases[3].want = {{383, 0xFFFFFFFFu}};
  // gridRowGap is field 241: varuint 0xF1 0x01; kiwi floats are stored with the exponent first.
  {
    kiwi::ByteBuffer bb;
    bb.writeVarUint(241);
    bb.writeVarFloat(1.0f);
    bb.writeVarUint(0);
    cases[2].bytes.assign(bb.data(), bb.data() + bb.size());
  }
  {
    kiwi::ByteBuffer bb;
    bb.writeVarUint(224);
    bb.writeVarUint(0);
    bb.writeVarUint(0);
    cases[6].bytes.assign(bb.data(), bb.data() + bb.size());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    One r = decodeOne(c.bytes, *pools, nullptr, c.nested);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.pairs, c.want);
    EXPECT_EQ(r.end, c.bytes.size());
    EXPECT_FALSE(r.guid);
  }
}

TEST(FusedDecoder, LargeScalarsAndLongListsGiveTheLegacyWords) {
  auto pools = freshPools();
  Schema::NodeChange change;
  change.setAny(1, std::any(std::make_shared<const Schema::GUID>(*testing::guidOf(1, 2))));
  change.setAny(385, std::any(uint64_t(UINT64_MAX)));
  change.setAny(402, std::any(int64_t(-5)));
  // Longer than a 16-bit count holds.
  std::vector<std::shared_ptr<Schema::GUID>> path;
  for (uint32_t i = 0; i < 70000; ++i) path.push_back(testing::guidOf(3, i));
  change.setAny(87, std::any(path));
  std::vector<uint32_t> numbers(70000);
  for (uint32_t i = 0; i < numbers.size(); ++i) numbers[i] = i;
  change.setAny(377, std::any(numbers));
  ASSERT_TRUE(change.hasField(87));
  ASSERT_TRUE(change.hasField(377));
  std::vector<uint8_t> bytes = encoded(change);

  Schema::NodeChange legacy;
  kiwi::ByteBuffer in(bytes.data(), bytes.size());
  ASSERT_TRUE(legacy.decode(in, nullptr));
  One r = decodeOne(bytes, *pools);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pairs, pairsOf(legacy));
  ASSERT_TRUE(r.guid);
  EXPECT_EQ(r.guid->localNumber(), 2u);
  std::map<uint32_t, uint32_t> words(r.pairs.begin(), r.pairs.end());
  EXPECT_EQ(pools->arrayPool().entry(words[87])->count, 70000u);
  EXPECT_EQ(pools->arrayPool().entry(words[377])->count, 70000u);
  EXPECT_EQ(std::any_cast<uint64_t>(pools->resolveAny(385, words[385])), UINT64_MAX);
  EXPECT_EQ(std::any_cast<int64_t>(pools->resolveAny(402, words[402])), -5);
}

// --- Hostile bytes ---------------------------------------------------------------------------------

TEST(FusedDecoder, HostileBytesFailWithoutCrashOrHugeAllocation) {
  auto pools = freshPools();
  auto node = testing::docNode(7, 4);
  node->set_fillPaints({testing::solidPaint(0, 1, 0)});
  node->set_name("text");
  auto child = testing::docNode(8, 5);
  child->set_strokePaints({testing::solidPaint(0, 0, 1)});
  node->set_derivedSymbolData({child});
  std::vector<uint8_t> whole = encoded(*node);
  ASSERT_TRUE(decodeOne(whole, *pools).ok);
  // Cut at every offset: the data ends before the terminating 0.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
    EXPECT_FALSE(decodeOne(part, *pools).ok) << cut;
  }

  auto withCount = [](uint32_t field, std::vector<uint8_t> tail) {
    kiwi::ByteBuffer bb;
    bb.writeVarUint(field);
    bb.writeVarUint(0xFFFFFFF0u);
    std::vector<uint8_t> out(bb.data(), bb.data() + bb.size());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"effects", withCount(24, {0, 0})},          {"ancestor path", withCount(87, {1, 2})},
      {"dash pattern", withCount(89, {0})},        {"fill paints", withCount(21, {0})},
      {"fill geometry", withCount(134, {0})},      {"derived symbol data", withCount(126, {0, 0})},
      {"a string without its end", {5, 'a', 'b'}}, {"a field above 427 without schema", {0xB0, 0x03, 1, 0}},
      {"innerRadius without schema", {56, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeOne(c.bytes, *pools).ok);
  }

  // derivedSymbolData nested past the codec's limit.
  std::vector<uint8_t> deep;
  const int levels = kiwi::NestingGuard::kMaxDepth + 10;
  for (int i = 0; i < levels; ++i) {
    deep.push_back(126);
    deep.push_back(1);
  }
  deep.insert(deep.end(), size_t(levels) + 1, 0);
  EXPECT_FALSE(decodeOne(deep, *pools).ok);
  std::vector<uint8_t> shallow;
  for (int i = 0; i < 20; ++i) {
    shallow.push_back(126);
    shallow.push_back(1);
  }
  shallow.insert(shallow.end(), 21, 0);
  EXPECT_TRUE(decodeOne(shallow, *pools).ok);
}

TEST(FusedDecoder, UnknownFieldsAreSkippedOnlyThroughThePeerSchema) {
  if (!testing::versionScriptAvailable()) GTEST_SKIP() << "node with kiwi-schema is not installed";
  const std::string dir = ::testing::TempDir() + "/fused_peer_" + std::to_string(::getpid());
  std::string output;
  ASSERT_TRUE(testing::runVersionScript("generate --out " + dir + " --count 1 --seed 3", output)) << output;
  testing::Bytes schemaBytes = testing::readFile(dir + "/peer_schema.bin");
  Schema::BinarySchema schema;
  kiwi::ByteBuffer sb(schemaBytes.data(), schemaBytes.size());
  ASSERT_TRUE(schema.parse(sb));
  auto pools = freshPools();
  // The peer's first extra NodeChange field is a bool, numbered after the known ones.
  std::vector<uint8_t> bytes;
  {
    kiwi::ByteBuffer bb;
    bb.writeVarUint(428);
    bb.writeByte(1);
    bb.writeVarUint(6);
    bb.writeByte(1);
    bb.writeVarUint(0);
    bytes.assign(bb.data(), bb.data() + bb.size());
  }
  One with = decodeOne(bytes, *pools, &schema);
  EXPECT_TRUE(with.ok);
  EXPECT_EQ(with.pairs, (Pairs{{6, 1}}));
  EXPECT_FALSE(decodeOne(bytes, *pools).ok);
  std::filesystem::remove_all(dir);
}

// --- The interning steps ---------------------------------------------------------------------------

TEST(FusedInterning, ForwardsAndHandlesEmptyValuesAndLists) {
  auto pools = freshPools();
  const uint32_t empty = pools->arrayPool().emptyArrayId();
  EXPECT_EQ(internObject(*pools, 1, std::shared_ptr<Schema::GUID>()), kNoPoolId);
  EXPECT_EQ(internObject(*pools, 1, testing::guidOf(1, 1)), pools->internGuid(1, testing::guidOf(1, 1)));
  EXPECT_EQ(internArray(*pools, 24, std::vector<std::shared_ptr<Schema::Effect>>{}), empty);
  // A field without pool: no value, and the empty list for a list.
  EXPECT_EQ(internObject(*pools, 4000, testing::guidOf(1, 1)), kNoPoolId);
  EXPECT_EQ(internArray(*pools, 4000, std::vector<std::shared_ptr<Schema::GUID>>{testing::guidOf(1, 1)}),
            empty);
  // [a, empty, a] is the list [id a, id a].
  auto a = testing::guidOf(5, 6);
  std::vector<std::shared_ptr<Schema::GUID>> list = {a, nullptr, testing::guidOf(5, 6)};
  std::vector<uint32_t> ids = pools->internElements(87, list);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], ids[1]);
  const entity::ArrayPool::Entry* e = pools->arrayPool().entry(internArray(*pools, 87, list));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->count, 2u);
  // Swapped order is another list.
  std::vector<std::shared_ptr<Schema::GUID>> ab = {testing::guidOf(1, 2), testing::guidOf(3, 4)};
  std::vector<std::shared_ptr<Schema::GUID>> ba = {testing::guidOf(3, 4), testing::guidOf(1, 2)};
  EXPECT_NE(internArray(*pools, 87, ab), internArray(*pools, 87, ba));
  EXPECT_EQ(internArray(*pools, 87, ab), internArray(*pools, 87,
                                                     std::vector<std::shared_ptr<Schema::GUID>>{
                                                         testing::guidOf(1, 2), testing::guidOf(3, 4)}));

  Schema::NodeChange none;
  EXPECT_EQ(internNodeFields(*pools, none), kNoPoolId);
  Schema::NodeChange some;
  some.set(6, 1);
  EXPECT_EQ(internNodeFields(*pools, some), internNodeFields(*pools, some));

  PaintMemo memo;
  EXPECT_EQ(internPaintMemoized(nullptr, 21, *pools, memo), kNoPoolId);
  EXPECT_TRUE(memo.ids.empty());
  auto paintPool = pools->typedPoolForField<Schema::Paint>(21);
  uint64_t calls = paintPool->internCalls();
  uint32_t first = internPaintMemoized(testing::solidPaint(0, 0, 1), 21, *pools, memo);
  uint32_t second = internPaintMemoized(testing::solidPaint(0, 0, 1), 135, *pools, memo);
  EXPECT_EQ(first, second);
  EXPECT_EQ(paintPool->internCalls() - calls, 1u);
  // A field without pool interns nothing and is not remembered.
  PaintMemo other;
  EXPECT_EQ(internPaintMemoized(testing::solidPaint(1, 1, 1), 4000, *pools, other), kNoPoolId);
  EXPECT_TRUE(other.ids.empty());

  std::vector<uint8_t> three = {1, 2, 3};
  kiwi::ByteBuffer bb(three.data(), three.size());
  EXPECT_TRUE(skipNodeChangeBytes(bb, 0));
  EXPECT_EQ(bb.readIndex(), 0u);
  EXPECT_FALSE(skipNodeChangeBytes(bb, 4));
  EXPECT_EQ(bb.readIndex(), 0u);
  EXPECT_TRUE(skipNodeChangeBytes(bb, 3));
}

}  // namespace
}  // namespace dataproc
