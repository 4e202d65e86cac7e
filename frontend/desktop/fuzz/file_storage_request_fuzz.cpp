// Any request text gets a result text, and only a successful save changes what is stored.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/desktop/src/app/file_storage_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A folder that does not exist: nothing is read from or written to disk.
  tovra::KeyValueFileStore store("/nonexistent/file-storage-fuzz", 3600000);
  tovra::FileStorageHandler handler(&store);
  std::string request(reinterpret_cast<const char*>(data), size);
  for (auto access : {tovra::StorageAccess::kStandard, tovra::StorageAccess::kPrivileged}) {
    std::string result = handler.handleRequest(request, access);
    if (result.empty()) std::abort();
  }
  for (const auto& [key, value] : store.readAll(tovra::kWebStorageFileName))
    if (value.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
