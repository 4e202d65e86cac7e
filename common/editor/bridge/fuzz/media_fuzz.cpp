// Raw bytes as a pasted file: sorted into raster or SVG without reading past the buffer, and the
// entry's buffer consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/media_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto adapter = bridge::BridgeAdapter::instance();
  auto table = adapter->bufferTable();
  const size_t before = table->count();
  const uint32_t handle = adapter->copyToBuffer(data, size);
  std::vector<std::shared_ptr<bridge::ImageRecord>> images;
  std::vector<bridge::SvgText> svgs;
  std::vector<std::string> kinds;
  bridge::splitMediaEntries({{std::nullopt, std::string(40, 'f'), handle, std::nullopt}}, images, svgs,
                            kinds);
  if (kinds.size() != 1 || table->count() != before) std::abort();
  (void)bridge::looksLikeSvg(reinterpret_cast<const char*>(data), size);
  return 0;
}
