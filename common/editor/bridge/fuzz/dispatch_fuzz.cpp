// Raw bytes as the page's request to a few APIs, with the document tree built or not: every call
// must answer with a readable response and leave no buffer behind but that response.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bridge/include/bridge/base/handler_dispatch.h"

namespace {

std::shared_ptr<Schema::BridgeResult> nodeService(const Schema::BridgeRequest& request,
                                                  Schema::BridgeResponse& response,
                                                  const std::shared_ptr<bridge::HandlerContext>& context,
                                                  bool run) {
  response.set_nodeService(std::make_shared<Schema::NodeServiceResponse>());
  if (!run) return nullptr;
  if (auto sub = request.nodeService()) {
    kiwi::ByteBuffer bb;
    (void)sub->encode(bb);
  }
  if (context && context->kind == 3 && context->tag.size() > 3) throw std::runtime_error(context->tag);
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"nodeService", "bootstrapService", "multiPlayerCursors", ""};
  if (size == 0) return 0;
  auto adapter = bridge::BridgeAdapter::instance();
  auto table = adapter->bufferTable();
  adapter->setTreeReady(data[0] & 1);
  const char* name = kNames[(data[0] >> 1) & 3];
  const size_t before = table->count();
  const uint32_t handle = adapter->copyToBuffer(data + 1, size - 1);
  const int32_t answer = bridge::dispatchApi(static_cast<int32_t>(handle), name, &nodeService);
  if (answer == -1 || table->count() != before + 1) std::abort();
  Schema::BridgeResponse response;
  kiwi::ByteBuffer bb(static_cast<const uint8_t*>(table->get(uint32_t(answer))),
                      table->size(uint32_t(answer)));
  if (!response.decode(bb, nullptr) || !response.result() || !response.nodeService()) std::abort();
  table->free(uint32_t(answer));
  return 0;
}
