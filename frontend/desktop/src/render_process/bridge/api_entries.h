#pragma once
// The engine APIs the page reaches through callApi: one entry function per API name, each handing
// its request handle, its name and its callback to the bridge dispatcher.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tovra {

// Takes the request buffer's handle; returns the response buffer's handle or -1.
using ApiEntry = int32_t (*)(int32_t requestHandle);

// The 81 APIs in their fixed order; built once (creating the handler instances first), never
// changed, destroyed at exit.
const std::vector<std::pair<std::string, ApiEntry>>& apiTable();

// Creates the process-wide handler instances, in registration order; later calls do nothing.
void createApiHandlers();

}  // namespace tovra
