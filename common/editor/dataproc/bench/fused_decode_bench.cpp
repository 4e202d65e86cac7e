// The fused decode of a 100k-node VERSION message (a zstd level-3 frame) with the repetition of
// real files (a few dozen fills, strokes, styles, fonts and names; instances whose derived symbol
// data repeats), stage by stage in one run: the floor (streaming decompression and a schema skip
// pass), the legacy build (the message decoded, then its node changes copied into property sets),
// the fused build (scan pass and fused pass over the stream) and the fused pass without spans.
// Every build starts on a fresh entity registry, published outside the timing. bytes_per_second
// is over the decompressed message; the fused stages report their memo hit rate per family, and
// the last benchmark the peak resident growth of a fused build in a child process.
// With TOVRA_FUSED_BENCH_MESSAGE set the decompressed message is written there first, for the
// kiwi-schema side of the run script.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dataproc/bench/bench_timing.h"
#include "dataproc/include/dataproc/decode/fused_decode_support.h"
#include "dataproc/src/commands/build_command.h"
#include "dataproc/src/utils/byte_buffer_factory.h"
#include "dataproc/src/utils/decode_util.h"
#include "dataproc/src/utils/zstd_stream_byte_buffer.h"
#include "dataproc/tests/support/version_documents.h"
#include "dataproc/tests/support/zstd_program.h"
#include "entity/src/pools/entity_pools.h"
#include "schema/src/message_parser.h"

namespace {

using dataproc::testing::Bytes;
using dataproc::testing::docNode;

struct Document {
  Bytes plain;
  Bytes compressed;
  size_t nodes = 0;
};

std::shared_ptr<Schema::Matrix> transformOf(float x, float y) {
  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(1);
  m->set_m11(1);
  m->set_m02(x);
  m->set_m12(y);
  return m;
}

std::shared_ptr<Schema::Vector> vectorOf(float x, float y) {
  auto v = std::make_shared<Schema::Vector>();
  v->set_x(x);
  v->set_y(y);
  return v;
}

const Document& document() {
  static const Document doc = [] {
    Document d;
    dataproc::testing::NodeChanges changes;
    uint32_t local = 1;
    changes.push_back(docNode(local, 1, 0, "", "Document"));
    std::vector<std::shared_ptr<Schema::StyleId>> styles;
    for (uint32_t s = 0; s < 12; ++s) {
      auto style = std::make_shared<Schema::StyleId>();
      style->set_guid(dataproc::testing::guidOf(9, s));
      styles.push_back(style);
    }
    std::vector<std::shared_ptr<Schema::FontName>> fonts;
    for (const char* family : {"Inter", "Roboto", "Source Serif"}) {
      for (const char* style : {"Regular", "Bold"}) {
        auto font = std::make_shared<Schema::FontName>();
        font->set_family(family);
        font->set_style(style);
        font->set_postscriptName(std::string(family) + "-" + style);
        fonts.push_back(font);
      }
    }
    // An instance's derived symbol data: two sub-nodes, the same in every instance of a kind.
    std::vector<std::vector<std::shared_ptr<Schema::NodeChange>>> derived;
    for (uint32_t k = 0; k < 8; ++k) {
      std::vector<std::shared_ptr<Schema::NodeChange>> list;
      for (uint32_t e = 0; e < 2; ++e) {
        auto sub = docNode(100000 + k * 2 + e, 10, 0, "", "");
        sub->set_size(vectorOf(20 + float(k), 10));
        sub->set_fillPaints({dataproc::testing::solidPaint(float(k) / 8, 0.2f, 0.2f)});
        list.push_back(sub);
      }
      derived.push_back(list);
    }
    constexpr uint32_t kPages = 10, kFrames = 100, kChildren = 99;
    for (uint32_t p = 0; p < kPages; ++p) {
      uint32_t page = ++local;
      changes.push_back(docNode(page, 2, 1, std::string(1, char('a' + p)), "Page " + std::to_string(p + 1)));
      for (uint32_t f = 0; f < kFrames; ++f) {
        uint32_t frame = ++local;
        auto node = docNode(frame, 4, page, "f" + std::to_string(f), "Frame " + std::to_string(f % 20));
        node->set_transform(transformOf(float(f % 10) * 1200, float(f / 10) * 900));
        node->set_size(vectorOf(1000, 800));
        node->set_fillPaints({dataproc::testing::solidPaint(1, 1, 1)});
        node->set_styleIdForFill(styles[f % styles.size()]);
        changes.push_back(node);
        for (uint32_t c = 0; c < kChildren; ++c) {
          uint32_t id = ++local;
          uint32_t kind = c % 10;
          bool text = kind < 2;
          bool instance = kind == 9;
          auto child = docNode(id,
                               text       ? 13
                               : instance ? 16
                                          : 10,
                               frame, "c" + std::to_string(c),
                               (text       ? "Label "
                                : instance ? "Button "
                                           : "Rectangle ") +
                                   std::to_string(c % 25));
          child->set_transform(transformOf(float(c % 10) * 100, float(c / 10) * 80));
          child->set_size(vectorOf(90, text ? 20 : 70));
          child->set_fillPaints({dataproc::testing::solidPaint(float(c % 7) / 7, float(c % 5) / 5, 0.5f)});
          if (c % 3 == 0) child->set_strokePaints({dataproc::testing::solidPaint(0, 0, float(c % 4) / 4)});
          if (c % 4 == 0) child->set_styleIdForStrokeFill(styles[c % styles.size()]);
          if (text) {
            auto data = std::make_shared<Schema::TextData>();
            data->set_characters("Item " + std::to_string(c % 40));
            child->set_textData(data);
            child->set_fontName(fonts[c % fonts.size()]);
          }
          if (instance) child->set_derivedSymbolData(derived[(f + c) % derived.size()]);
          changes.push_back(child);
        }
      }
    }
    d.nodes = changes.size();
    d.plain = dataproc::testing::versionMessage(changes);
    d.compressed.resize(ZSTD_compressBound(d.plain.size()));
    size_t n = ZSTD_compress(d.compressed.data(), d.compressed.size(), d.plain.data(), d.plain.size(), 3);
    if (ZSTD_isError(n)) std::abort();
    d.compressed.resize(n);
    if (const char* out = std::getenv("TOVRA_FUSED_BENCH_MESSAGE"))
      dataproc::testing::writeFile(out, d.plain);
    return d;
  }();
  return doc;
}

void freshRegistry() {
  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
}

// Runs `stage` once per iteration on a fresh registry; the best time goes to the counters.
template <typename Stage>
void timeStage(benchmark::State& state, const char* error, const Stage& stage) {
  const Document& d = document();
  double best = INFINITY;
  for (auto _ : state) {
    freshRegistry();
    bool ok = false;
    double ms = dataproc::bench::millis([&] { ok = stage(); });
    if (!ok) state.SkipWithError(error);
    best = std::min(best, ms);
    state.SetIterationTime(ms / 1000);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
  state.counters["best_ms"] = best;
  state.counters["best_MBps"] = double(d.plain.size()) / 1e6 / (best / 1000);
  state.counters["nodes"] = double(d.nodes);
}

bool skipPass(kiwi::ByteBuffer& bb) {
  Schema::MessageHeader header;
  return Schema::parseMessage(bb, nullptr, header, Schema::MessageVisitor{});
}

// Both passes of a fused build over the stream, spans taken or not; the memos stay in `state`.
bool fusedPasses(const Document& d, bool spans, dataproc::FusedDecodeState& state) {
  std::vector<std::shared_ptr<Schema::Blob>> blobs;
  std::vector<dataproc::DerivedNcSpan> list;
  if (spans) {
    dataproc::ZstdStreamByteBuffer bb(d.compressed.data(), d.compressed.size(), dataproc::kStreamChunkSize);
    Schema::MessageHeader header;
    Schema::MessageVisitor visitor;
    visitor.onVersion = [&](kiwi::ByteBuffer& in, const Schema::BinarySchema* s) {
      return dataproc::scanVersionForFusedDecode(in, s, d.plain.size(), blobs, list)
                 ? Schema::VisitResult::Handled
                 : Schema::VisitResult::Failed;
    };
    if (!Schema::parseMessage(bb, nullptr, header, visitor)) return false;
    state.spans.spans = &list;
  }
  auto pools = entity::globalEntityPools();
  size_t nodes = 0;
  dataproc::ZstdStreamByteBuffer bb(d.compressed.data(), d.compressed.size(), dataproc::kStreamChunkSize);
  Schema::ChangeVisitor inner;
  inner.onNodeChange = [&](kiwi::ByteBuffer& in, const Schema::BinarySchema* s) {
    auto property = std::make_shared<entity::SharedProperty>();
    std::shared_ptr<Schema::GUID> guid;
    if (!dataproc::decodeNodeChangeFused(in, s, *pools, blobs, state.paintMemo, *state.fieldMemos,
                                         state.elementMemo, state.spans, nullptr, guid, *property, false))
      return false;
    nodes += guid ? 1 : 0;
    return true;
  };
  Schema::MessageHeader header;
  Schema::MessageVisitor visitor;
  visitor.onVersion = [&](kiwi::ByteBuffer& in, const Schema::BinarySchema* s) {
    return Schema::parseVersion(in, s, inner) ? Schema::VisitResult::Handled : Schema::VisitResult::Failed;
  };
  if (!Schema::parseMessage(bb, nullptr, header, visitor)) return false;
  state.spans.spans = nullptr;
  return nodes == d.nodes;
}

void reportMemos(benchmark::State& state, const dataproc::FusedDecodeState& decode) {
  dataproc::FusedDecodeProfile profile;
  profile.collect(decode);
  for (size_t i = 0; i < profile.families.size(); ++i) {
    const auto& c = profile.families[i];
    if (c.hits + c.misses == 0) continue;
    state.counters[std::string("hit_") + dataproc::fusedFamilyName(dataproc::FusedFamily(i))] =
        double(c.hits) / double(c.hits + c.misses);
  }
  auto rate = [](uint64_t hits, uint64_t misses) {
    return hits + misses ? double(hits) / double(hits + misses) : 0.0;
  };
  state.counters["hit_paint"] = rate(profile.paintHits, profile.paintMisses);
  state.counters["hit_nested_element"] = rate(profile.ncElemHits, profile.ncElemMisses);
}

void BM_FusedDecode_Floor(benchmark::State& state) {
  const Document& d = document();
  timeStage(state, "the skip pass failed", [&] {
    dataproc::ZstdStreamByteBuffer stream(d.compressed.data(), d.compressed.size(),
                                          dataproc::kStreamChunkSize);
    return stream.valid() && skipPass(stream);
  });
}
BENCHMARK(BM_FusedDecode_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FusedDecode_Legacy(benchmark::State& state) {
  const Document& d = document();
  timeStage(state, "the legacy build lost nodes", [&] {
    auto message = dataproc::decodeMessage(d.compressed.data(), d.compressed.size());
    if (!message || !message->version()) return false;
    dataproc::BuildCommand command(message->version());
    auto changes = command.execute();
    return changes && changes->items.size() == d.nodes;
  });
}
BENCHMARK(BM_FusedDecode_Legacy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FusedDecode_Fused(benchmark::State& state) {
  const Document& d = document();
  timeStage(state, "the fused build lost nodes", [&] {
    dataproc::BuildCommand command(d.compressed.data(), d.compressed.size());
    auto changes = command.execute();
    return changes && changes->items.size() == d.nodes;
  });
  freshRegistry();
  dataproc::FusedDecodeState decode;
  if (!fusedPasses(d, true, decode)) state.SkipWithError("the fused passes failed");
  reportMemos(state, decode);
}
BENCHMARK(BM_FusedDecode_Fused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FusedDecode_FusedWithoutSpans(benchmark::State& state) {
  const Document& d = document();
  std::unique_ptr<dataproc::FusedDecodeState> decode;
  timeStage(state, "the fused pass lost nodes", [&] {
    decode = std::make_unique<dataproc::FusedDecodeState>();
    return fusedPasses(d, false, *decode);
  });
  if (decode) reportMemos(state, *decode);
}
BENCHMARK(BM_FusedDecode_FusedWithoutSpans)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FusedDecode_PeakResident(benchmark::State& state) {
  const Document& d = document();
  double fused = -1, legacy = -1;
  for (auto _ : state) {
    fused = dataproc::bench::peakGrowthMiB([&] {
      freshRegistry();
      dataproc::BuildCommand command(d.compressed.data(), d.compressed.size());
      return command.execute() != nullptr;
    });
    legacy = dataproc::bench::peakGrowthMiB([&] {
      freshRegistry();
      auto message = dataproc::decodeMessage(d.compressed.data(), d.compressed.size());
      dataproc::BuildCommand command(message ? message->version() : nullptr);
      return message && command.execute() != nullptr;
    });
  }
  if (fused < 0 || legacy < 0) state.SkipWithError("the peak resident size could not be measured");
  state.counters["fused_peak_MiB"] = fused;
  state.counters["legacy_peak_MiB"] = legacy;
  state.counters["plain_MiB"] = double(d.plain.size()) / 1048576.0;
}
BENCHMARK(BM_FusedDecode_PeakResident)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
