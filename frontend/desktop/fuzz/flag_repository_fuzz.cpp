// Any repository text gives an answer; a text that is no JSON array gives the default.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "absl/log/globals.h"
#include "frontend/desktop/src/app/feature_flag_reader.h"
#include "nlohmann/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    absl::SetMinLogLevel(absl::LogSeverityAtLeast::kInfinity);
    return true;
  }();
  (void)quiet;
  std::string repository(reinterpret_cast<const char*>(data), size);
  bool on = tovra::FeatureFlagReader::evaluate(repository, "velquin.desktop.update", true);
  bool off = tovra::FeatureFlagReader::evaluate(repository, "velquin.desktop.update", false);
  auto parsed = nlohmann::json::parse(repository, nullptr, false);
  if ((repository.empty() || parsed.is_discarded() || !parsed.is_array()) && !(on && !off)) std::abort();
  return 0;
}
