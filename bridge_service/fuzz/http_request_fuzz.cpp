// Request heads from the network: parsing must never crash, and what it yields must survive the
// codec's own round trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge_service/src/http_message.h"

using namespace bridge_service;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string head(reinterpret_cast<const char*>(data), size);
  HttpRequest request;
  if (ParseRequest(head, request)) {
    for (const auto& [key, value] : request.query_params) {
      if (UrlDecode(UrlEncode(value)) != value) std::abort();
    }
    std::string answer = SerializeResponse(MakeJsonError(400, request.path));
    if (answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0) != 0) std::abort();
  }
  UrlDecode(head);
  ParseQueryString(head);
  return 0;
}
