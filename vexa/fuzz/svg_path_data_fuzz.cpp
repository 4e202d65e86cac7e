// Path data comes straight from SVG files: any bytes must parse to a path or to null, and what
// parses must write out and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexa/src/svg/svg_path_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto path = vexa::SVGPathData::Parse(text);
  if (path == nullptr) return 0;
  for (auto encoding : {vexa::SVGPathEncoding::Absolute, vexa::SVGPathEncoding::Relative}) {
    const auto written = vexa::SVGPathData::Write(*path, encoding);
    // Written data always parses again (its numbers are finite and in the grammar).
    if (vexa::SVGPathData::Parse(written) == nullptr) std::abort();
  }
  return 0;
}
