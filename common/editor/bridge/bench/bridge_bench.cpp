// The bridge's hot paths: an API round trip through the dispatcher against the floor of encoding
// and decoding the same envelopes alone, the buffer table against malloc/free on 1 and 8 threads,
// and editor events per second. run_bridge_bench.sh runs these with kiwi-schema doing the page's
// half in Node and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/include/bridge/base/handler_dispatch.h"
#include "bridge/src/api/editor_event/editor_event.h"

namespace bridge {
namespace {

std::shared_ptr<Schema::BridgeResult> nodeService(const Schema::BridgeRequest& request,
                                                  Schema::BridgeResponse& response,
                                                  const std::shared_ptr<HandlerContext>&, bool run) {
  auto sub = std::make_shared<Schema::NodeServiceResponse>();
  response.set_nodeService(sub);
  if (run && request.nodeService() && request.nodeService()->nodeId())
    sub->set_nodeId(*request.nodeService()->nodeId());
  return nullptr;
}

Schema::BridgeRequest smallRequest() {
  Schema::BridgeRequest request;
  auto header = std::make_shared<Schema::BridgeHeader>();
  header->set_contextType(3);
  header->set_contextValue("tag-1");
  request.set_header(header);
  auto sub = std::make_shared<Schema::NodeServiceRequest>();
  sub->set_nodeId("12:345");
  request.set_nodeService(sub);
  return request;
}

void BM_Dispatch_RoundTrip(benchmark::State& state) {
  auto adapter = BridgeAdapter::instance();
  adapter->setTreeReady(true);
  auto table = adapter->bufferTable();
  const Schema::BridgeRequest request = smallRequest();
  for (auto _ : state) {
    kiwi::ByteBuffer out;
    request.encode(out);
    const uint32_t handle = adapter->copyToBuffer(out.data(), out.size());
    const auto answer = uint32_t(dispatchApi(int32_t(handle), "nodeService", &nodeService));
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(table->get(answer)),
                               static_cast<const uint8_t*>(table->get(answer)) + table->size(answer));
    table->free(answer);
    Schema::BridgeResponse response;
    kiwi::ByteBuffer in(bytes.data(), bytes.size());
    response.decode(in, nullptr);
    benchmark::DoNotOptimize(response.nodeService());
  }
}
BENCHMARK(BM_Dispatch_RoundTrip);

// The same envelopes encoded and decoded, without the table and the dispatcher.
void BM_Dispatch_Floor(benchmark::State& state) {
  const Schema::BridgeRequest request = smallRequest();
  for (auto _ : state) {
    kiwi::ByteBuffer out;
    request.encode(out);
    Schema::BridgeRequest decoded;
    kiwi::ByteBuffer in(out.data(), out.size());
    decoded.decode(in, nullptr);
    Schema::BridgeResponse response;
    auto sub = std::make_shared<Schema::NodeServiceResponse>();
    sub->set_nodeId(*decoded.nodeService()->nodeId());
    response.set_nodeService(sub);
    response.set_result(std::make_shared<Schema::BridgeResult>());
    kiwi::ByteBuffer encoded;
    response.encode(encoded);
    Schema::BridgeResponse back;
    kiwi::ByteBuffer read(encoded.data(), encoded.size());
    back.decode(read, nullptr);
    benchmark::DoNotOptimize(back.nodeService());
  }
}
BENCHMARK(BM_Dispatch_Floor);

void BM_BufferTable_AllocGetFree(benchmark::State& state) {
  static ApiBufferTable table;
  for (auto _ : state) {
    const uint32_t h = table.alloc(64);
    std::memset(table.get(h), 1, 64);
    table.free(h);
  }
}
BENCHMARK(BM_BufferTable_AllocGetFree)->Threads(1)->Threads(8)->UseRealTime();

void BM_Malloc_Free(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::malloc(64);
    std::memset(p, 1, 64);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_Malloc_Free)->Threads(1)->Threads(8)->UseRealTime();

void freeEvent(BridgeEvent, uint32_t handle) {
  BridgeAdapter::instance()->bufferTable()->free(handle);
}

// Editor events per second: one log line forwarded to the page each, delivered and freed.
void BM_EditorEvent_Emit(benchmark::State& state) {
  auto adapter = BridgeAdapter::instance();
  adapter->eventRegistry()->setCallback(&freeEvent);
  auto source = std::make_shared<EditorEvent>(nullptr, nullptr);
  const std::string_view text = "frame drawn";
  const logging::LogFields fields = {{1, "canvas.cpp"}, {2, "120"}, {3, "12-17 10:00:00.000"}};
  for (auto _ : state) source->receive(0, &text, &fields);
  state.SetItemsProcessed(state.iterations());
  adapter->eventRegistry()->clearCallback();
}
BENCHMARK(BM_EditorEvent_Emit);

}  // namespace
}  // namespace bridge
