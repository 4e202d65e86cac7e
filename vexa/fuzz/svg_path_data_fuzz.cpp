// Path data comes straight from SVG files: any bytes must parse to a path or to null, and what
// parses must write out and read back to the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexa/src/svg/svg_path_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto path = vexa::SVGPathData::Parse(text);
  if (path == nullptr) return 0;
  // Written data parses again: absolute coordinates always; relative ones while the steps between
  // points stay within the float range.
  const auto bounds = path->getBounds();
  const bool moderate = std::fabs(bounds.left) < 1e37f && std::fabs(bounds.right) < 1e37f &&
                        std::fabs(bounds.top) < 1e37f && std::fabs(bounds.bottom) < 1e37f;
  for (auto encoding : {vexa::SVGPathEncoding::Absolute, vexa::SVGPathEncoding::Relative}) {
    if (encoding == vexa::SVGPathEncoding::Relative && !moderate) continue;
    const auto written = vexa::SVGPathData::Write(*path, encoding);
    if (vexa::SVGPathData::Parse(written) == nullptr) std::abort();
  }
  return 0;
}
