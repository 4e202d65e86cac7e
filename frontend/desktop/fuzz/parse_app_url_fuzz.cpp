// Any text given as a URL parses without fault, and an accepted URL keeps its invariants.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/desktop/src/app/native_access_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tovra::AppUrl url = tovra::parseAppUrl(text);
  if (url.origin.empty() && (!url.host.empty() || !url.path.empty() || !url.fileId.empty())) std::abort();
  if (!url.fileId.empty() && (url.route != tovra::AppRoute::kFileWithId || tovra::fileIdOf(text) <= 0))
    std::abort();
  auto policy = tovra::NativeAccessPolicy::create(text, "https://corvane.localhost");
  policy.checkMainFrameNavigation(text, text);
  policy.isNativeCallAllowed(text, true, "renameTab", url.fileId);
  tovra::shouldOpenPopupExternally(text);
  return 0;
}
