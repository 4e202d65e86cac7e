// Any request text gets a JSON answer with "ok"; nothing reaches the disk (the folder is absent).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/desktop/src/app/models_config_handler.h"
#include "nlohmann/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tovra::ModelsConfigHandler handler("/nonexistent/models-config-fuzz");
  std::string request(reinterpret_cast<const char*>(data), size);
  auto answer = nlohmann::json::parse(handler.handleRequest(request), nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answer.contains("ok")) std::abort();
  return 0;
}
