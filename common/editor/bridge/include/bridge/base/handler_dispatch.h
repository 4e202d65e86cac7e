#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/handler_context.h"
#include "schema_gen/schema.h"

namespace bridge {

// One per API: always sets the API's (default) response sub-message into the envelope; when
// `run` is set, also calls the API's service with the request sub-message and returns its result.
using ApiCallback = std::shared_ptr<Schema::BridgeResult> (*)(const Schema::BridgeRequest& request,
                                                              Schema::BridgeResponse& response,
                                                              const std::shared_ptr<HandlerContext>& context,
                                                              bool run);

// Result codes of Schema::BridgeResult.
inline constexpr uint32_t kResultOk = 0;
inline constexpr uint32_t kResultRefused = 1;
inline constexpr uint32_t kResultFailed = 2;

// The whole call of one engine API from the page: consumes the request handle, runs the API (or
// refuses it while the tree is not built) and returns the handle of the encoded response, or -1.
// A service's exception is answered as code 2 with its text.
int32_t dispatchApi(int32_t requestHandle, const char* apiName, ApiCallback callback);

// True for the ten APIs served before the document tree is built.
bool isAllowedBeforeTreeReady(std::string_view apiName);
// Copies the request bytes out, frees the handle, then decodes what it can.
void decodeRequest(const BridgeAdapter& adapter, Schema::BridgeRequest& request, int32_t handle);
// Encodes the response into a new buffer of the table: its handle, or -1.
int32_t encodeResponse(const BridgeAdapter& adapter, const Schema::BridgeResponse& response);

}  // namespace bridge
