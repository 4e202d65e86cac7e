#include "bridge/include/bridge/base/handler_dispatch.h"

#include <array>
#include <exception>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "foundation/src/thread_pool.h"

namespace bridge {

namespace {

std::shared_ptr<Schema::BridgeResult> makeResult(uint32_t code, const std::string* message) {
  auto result = std::make_shared<Schema::BridgeResult>();
  result->set_code(code);
  if (message && !message->empty()) result->set_message(*message);
  return result;
}

std::shared_ptr<HandlerContext> makeContext(const Schema::BridgeRequest& request) {
  auto context = std::make_shared<HandlerContext>();
  if (auto header = request.header()) {
    if (const uint32_t* kind = header->contextType()) context->kind = static_cast<int32_t>(*kind);
    if (const std::string* tag = header->contextValue()) context->tag = *tag;
  }
  return context;
}

}  // namespace

bool isAllowedBeforeTreeReady(std::string_view apiName) {
  static constexpr std::array<std::string_view, 10> kAllowed = {
      "loggerService",   "collabService",   "platformService",  "shortcutService",  "editModeService",
      "resourceService", "viewportService", "bootstrapService", "updateDataUpload", "multiPlayerCursors",
  };
  for (std::string_view name : kAllowed) {
    if (name == apiName) return true;
  }
  return false;
}

void decodeRequest(const BridgeAdapter& adapter, Schema::BridgeRequest& request, int32_t handle) {
  std::vector<uint8_t> bytes;
  if (auto table = adapter.bufferTable()) {
    const auto h = static_cast<uint32_t>(handle);
    const void* data = table->get(h);
    const uint64_t length = table->size(h);
    if (data && length)
      bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    table->free(h);
  }
  request = Schema::BridgeRequest();
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  // A decode that stops early keeps what it read; the call goes on with it.
  (void)request.decode(bb, nullptr);
}

int32_t encodeResponse(const BridgeAdapter& adapter, const Schema::BridgeResponse& response) {
  return static_cast<int32_t>(adapter.encodeToBuffer(response));
}

int32_t dispatchApi(int32_t requestHandle, const char* apiName, ApiCallback callback) {
  const std::shared_ptr<BridgeAdapter> adapter = BridgeAdapter::instance();
  const std::string_view name = apiName ? std::string_view(apiName) : std::string_view();
  Schema::BridgeRequest request;
  decodeRequest(*adapter, request, requestHandle);

  Schema::BridgeResponse response;
  if (!adapter->treeReady() && !isAllowedBeforeTreeReady(name)) {
    const std::string text = "API " + std::string(name) + " blocked: tree not ready";
    LOG(WARNING) << text;
    if (callback) (void)callback(request, response, nullptr, false);
    response.set_result(makeResult(kResultRefused, &text));
    return encodeResponse(*adapter, response);
  }

  std::shared_ptr<Schema::BridgeResult> result;
  try {
    auto context = makeContext(request);
    if (callback) result = callback(request, response, context, true);
    if (!result) result = makeResult(kResultOk, nullptr);
  } catch (const std::exception& e) {
    // A service's failure must not unwind into the page's script engine.
    const std::string text = e.what();
    LOG(ERROR) << "API " << name << " failed: " << text;
    result = makeResult(kResultFailed, &text);
  } catch (...) {
    const std::string text = "unknown exception";
    LOG(ERROR) << "API " << name << " failed: " << text;
    result = makeResult(kResultFailed, &text);
  }
  response.set_result(result);
  const int32_t handle = encodeResponse(*adapter, response);
  if (foundation::IsMultiThreaded()) foundation::DrainMainThreadTasks();
  return handle;
}

}  // namespace bridge
