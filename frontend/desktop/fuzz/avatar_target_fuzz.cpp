// Any request URL gives a target or none; a target is never empty and never longer than the URL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/desktop/src/app/tovra_resource_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string url(reinterpret_cast<const char*>(data), size);
  std::string target;
  bool ok = tovra::extractAvatarTarget(url, target);
  if (ok && (target.empty() || target.size() > url.size())) std::abort();
  return 0;
}
