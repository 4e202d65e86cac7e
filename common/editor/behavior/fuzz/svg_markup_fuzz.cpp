// Arbitrary text through the markup preparation and the SVG reader: the fragment rule takes a piece
// of the text, the colour rewrite leaves a text without "#" unchanged, and parsing the result never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "behavior/src/svg/svg_markup.h"
#include "behavior/src/svg/svg_parse.h"
#include "vexa/src/svg/svg_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto fragments = behavior::extractSvgFragment(text);
  if (fragments.size() > 1) std::abort();
  for (const auto& [name, fragment] : fragments) {
    if (name != "Frame" || text.find(fragment) == std::string::npos || fragment.rfind("<svg", 0) != 0)
      std::abort();
  }
  const std::string rewritten = behavior::normaliseSvgColours(text);
  if (text.find('#') == std::string::npos && rewritten != text) std::abort();
  if (auto document = vexa::SVGDocument::Make(rewritten)) (void)behavior::svg_parse::collectNodes(*document);
  return 0;
}
