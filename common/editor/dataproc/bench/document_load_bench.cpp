// Loading a 100k-node document (names, transforms, sizes, paints, text; a zstd level-3 frame) in
// one run, stage by stage: the floor (streaming decompression and a Kiwi skip pass over the whole
// message), the full decode of the message, the legacy build (decode, then the decoded version
// into the tree), the fused build (the compressed bytes streamed twice straight into the tree) and
// saving the tree back as a VERSION. bytes_per_second is over the decompressed message;
// "ratio_to_floor" is each stage's best time over the floor's. The closing benchmark reports the
// peak resident growth of the streaming pass against one-shot decompression followed by the same
// pass, each measured in a child process.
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
#include "dataproc/src/utils/byte_buffer_factory.h"
#include "dataproc/src/utils/compress_tool.h"
#include "dataproc/src/utils/decode_util.h"
#include "dataproc/src/utils/zstd_stream_byte_buffer.h"
#include "dataproc/tests/support/version_documents.h"
#include "schema/src/message_parser.h"

namespace {

using dataproc::testing::Bytes;
using dataproc::testing::docNode;

constexpr uint32_t kPages = 10;
constexpr uint32_t kFramesPerPage = 100;
constexpr uint32_t kChildrenPerFrame = 99;

struct Document {
  Bytes plain;
  Bytes compressed;
  size_t nodes = 0;
};

// Document, pages, frames and their children; every fifth child is a text, the others rectangles
// with one of a few dozen fills, so values repeat as they do in real files.
const Document& document() {
  static const Document doc = [] {
    Document d;
    dataproc::testing::NodeChanges changes;
    uint32_t local = 1;
    changes.push_back(docNode(local, 1, 0, "", "Document"));
    auto transform = [](float x, float y) {
      auto m = std::make_shared<Schema::Matrix>();
      m->set_m00(1);
      m->set_m11(1);
      m->set_m02(x);
      m->set_m12(y);
      return m;
    };
    auto size = [](float w, float h) {
      auto v = std::make_shared<Schema::Vector>();
      v->set_x(w);
      v->set_y(h);
      return v;
    };
    for (uint32_t p = 0; p < kPages; ++p) {
      uint32_t page = ++local;
      changes.push_back(docNode(page, 2, 1, std::string(1, char('a' + p)), "Page " + std::to_string(p + 1)));
      for (uint32_t f = 0; f < kFramesPerPage; ++f) {
        uint32_t frame = ++local;
        auto node = docNode(frame, 4, page, "f" + std::to_string(f), "Frame " + std::to_string(f));
        node->set_transform(transform(float(f % 10) * 1200, float(f / 10) * 900));
        node->set_size(size(1000, 800));
        node->set_fillPaints({dataproc::testing::solidPaint(1, 1, 1)});
        changes.push_back(node);
        for (uint32_t c = 0; c < kChildrenPerFrame; ++c) {
          uint32_t id = ++local;
          bool text = c % 5 == 0;
          auto child = docNode(id, text ? 13 : 10, frame, "c" + std::to_string(c),
                               (text ? "Label " : "Rectangle ") + std::to_string(c));
          child->set_transform(transform(float(c % 10) * 100, float(c / 10) * 80));
          child->set_size(size(90, text ? 20 : 70));
          child->set_fillPaints({dataproc::testing::solidPaint(float(c % 7) / 7, float(c % 5) / 5, 0.5f)});
          if (text) {
            auto data = std::make_shared<Schema::TextData>();
            data->set_characters("Item " + std::to_string(c) + " of frame " + std::to_string(f));
            child->set_textData(data);
          }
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
    return d;
  }();
  return doc;
}

// Reads the whole message, skipping every value.
bool skipPass(kiwi::ByteBuffer& bb) {
  Schema::MessageHeader header;
  return Schema::parseMessage(bb, nullptr, header, Schema::MessageVisitor{});
}

bool streamingFloor(const Document& d) {
  dataproc::ZstdStreamByteBuffer stream(d.compressed.data(), d.compressed.size(), dataproc::kStreamChunkSize);
  return stream.valid() && skipPass(stream);
}

bool oneShotFloor(const Document& d) {
  Bytes plain = dataproc::decompressZstd(d.compressed.data(), d.compressed.size());
  kiwi::ByteBuffer bb(plain.data(), plain.size());
  return skipPass(bb);
}

template <typename F>
double millisecondsOf(const F& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The floor's best time: the floor benchmark's when it ran (it runs first), else measured here.
double gFloorBestMs = 0;

double floorMs() {
  if (gFloorBestMs > 0) return gFloorBestMs;
  double best = INFINITY;
  for (int i = 0; i < 3; ++i) best = std::min(best, millisecondsOf([] { streamingFloor(document()); }));
  return gFloorBestMs = best;
}

void finish(benchmark::State& state, double best) {
  const Document& d = document();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
  state.counters["best_ms"] = best;
  state.counters["ratio_to_floor"] = best / floorMs();
  state.counters["nodes"] = double(d.nodes);
  state.counters["plain_MiB"] = double(d.plain.size()) / 1048576.0;
  state.counters["zstd_MiB"] = double(d.compressed.size()) / 1048576.0;
}

// Runs `stage` once per iteration on what `prepare` made outside the timing; the best time goes to
// the counters. A stage that answers false fails the benchmark with `error`.
template <typename Prepare, typename Stage>
double timeStage(benchmark::State& state, const char* error, const Prepare& prepare, const Stage& stage) {
  double best = INFINITY;
  for (auto _ : state) {
    auto context = prepare();
    bool ok = false;
    double ms = millisecondsOf([&] { ok = stage(context); });
    if (!ok) state.SkipWithError(error);
    best = std::min(best, ms);
    state.SetIterationTime(ms / 1000);
  }
  return best;
}

int nothing() {
  return 0;
}

std::unique_ptr<dataproc::testing::BuildPipeline> newPipeline() {
  return std::make_unique<dataproc::testing::BuildPipeline>();
}

void BM_DocumentLoad_Floor(benchmark::State& state) {
  const Document& d = document();
  gFloorBestMs = timeStage(state, "the skip pass failed", nothing, [&](int) { return streamingFloor(d); });
  finish(state, gFloorBestMs);
}
BENCHMARK(BM_DocumentLoad_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentLoad_DecodeMessage(benchmark::State& state) {
  const Document& d = document();
  finish(state, timeStage(state, "decodeMessage failed", nothing, [&](int) {
           return dataproc::decodeMessage(d.compressed.data(), d.compressed.size()) != nullptr;
         }));
}
BENCHMARK(BM_DocumentLoad_DecodeMessage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentLoad_Legacy(benchmark::State& state) {
  const Document& d = document();
  finish(state, timeStage(state, "the legacy build lost nodes", newPipeline, [&](const auto& pipeline) {
           auto message = dataproc::decodeMessage(d.compressed.data(), d.compressed.size());
           if (message) pipeline->receiver->buildTree(message->version());
           return pipeline->cache->size() == d.nodes;
         }));
}
BENCHMARK(BM_DocumentLoad_Legacy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentLoad_Fused(benchmark::State& state) {
  const Document& d = document();
  finish(state, timeStage(state, "the fused build lost nodes", newPipeline, [&](const auto& pipeline) {
           pipeline->receiver->receiveVersion(d.compressed.data(), d.compressed.size());
           return pipeline->cache->size() == d.nodes;
         }));
}
BENCHMARK(BM_DocumentLoad_Fused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentLoad_SaveVersion(benchmark::State& state) {
  const Document& d = document();
  dataproc::testing::BuildPipeline pipeline;
  pipeline.receiver->receiveVersion(d.compressed.data(), d.compressed.size());
  finish(state, timeStage(state, "the saved version is short", nothing,
                          [&](int) { return pipeline.builder->saveVersion().size() >= d.plain.size() / 2; }));
}
BENCHMARK(BM_DocumentLoad_SaveVersion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentLoad_PeakResident(benchmark::State& state) {
  const Document& d = document();
  double streaming = -1, oneShot = -1;
  for (auto _ : state) {
    streaming = dataproc::bench::peakGrowthMiB([&] { return streamingFloor(d); });
    oneShot = dataproc::bench::peakGrowthMiB([&] { return oneShotFloor(d); });
  }
  if (streaming < 0 || oneShot < 0) state.SkipWithError("the peak resident size could not be measured");
  state.counters["streaming_peak_MiB"] = streaming;
  state.counters["oneshot_peak_MiB"] = oneShot;
  state.counters["plain_MiB"] = double(d.plain.size()) / 1048576.0;
}
BENCHMARK(BM_DocumentLoad_PeakResident)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
