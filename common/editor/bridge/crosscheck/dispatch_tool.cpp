// The engine's half of the page round trip: reads lines "<api> <tree ready 0|1> <request hex>" on
// standard input, runs each request through the real dispatcher and prints the response as hex
// (or "-1"), one line each. The node service here echoes the request's node id and the call's
// commit tag, and throws for the node id "throw".
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/include/bridge/base/handler_dispatch.h"

namespace {

std::shared_ptr<Schema::BridgeResult> nodeService(const Schema::BridgeRequest& request,
                                                  Schema::BridgeResponse& response,
                                                  const std::shared_ptr<bridge::HandlerContext>& context,
                                                  bool run) {
  auto sub = std::make_shared<Schema::NodeServiceResponse>();
  response.set_nodeService(sub);
  if (!run) return nullptr;
  auto req = request.nodeService();
  if (!req) {
    auto result = std::make_shared<Schema::BridgeResult>();
    result->set_code(2);
    result->set_message("no request");
    return result;
  }
  const std::string id = req->nodeId() ? *req->nodeId() : std::string();
  if (id == "throw") throw std::runtime_error("Invalid AlignmentType");
  sub->set_nodeId(id + "|" + std::to_string(context->kind) + "|" + context->tag);
  return nullptr;
}

std::shared_ptr<Schema::BridgeResult> bootstrapService(const Schema::BridgeRequest&,
                                                       Schema::BridgeResponse& response,
                                                       const std::shared_ptr<bridge::HandlerContext>&, bool) {
  response.set_bootstrapService(std::make_shared<Schema::BridgeVoid>());
  return nullptr;
}

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

int main() {
  auto adapter = bridge::BridgeAdapter::instance();
  auto table = adapter->bufferTable();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string api, hex;
    int ready = 0;
    in >> api >> ready >> hex;
    adapter->setTreeReady(ready != 0);
    const std::vector<uint8_t> bytes = fromHex(hex);
    const uint32_t handle = adapter->copyToBuffer(bytes.data(), bytes.size());
    const int32_t answer = bridge::dispatchApi(int32_t(handle), api.c_str(),
                                               api == "bootstrapService" ? &bootstrapService : &nodeService);
    if (answer == -1) {
      std::cout << "-1\n";
      continue;
    }
    const auto* data = static_cast<const uint8_t*>(table->get(uint32_t(answer)));
    const uint64_t size = table->size(uint32_t(answer));
    char buf[3];
    std::string out;
    for (uint64_t i = 0; i < size; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", data[i]);
      out += buf;
    }
    table->free(uint32_t(answer));
    std::cout << out << " " << table->count() << "\n";
  }
  return 0;
}
