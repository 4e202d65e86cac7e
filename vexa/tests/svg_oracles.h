#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

// Two independent SVG renderers used as oracles: rsvg-convert (librsvg, drawing through cairo)
// and resvg (the @resvg/resvg-js addon pinned in tools/node, drawing through tiny-skia). Both
// return premultiplied RGBA rows, top row first, of a width x height rendering; empty when the
// renderer fails or the output has another size.
std::vector<uint8_t> RenderSvgWithRsvg(const std::string& svg, int width, int height);
std::vector<uint8_t> RenderSvgWithResvg(const std::string& svg, int width, int height);

// Whether the resvg addon is installed (tools/install-deps.sh puts it there).
bool ResvgAvailable();

// How far a rendering is from an oracle's: the worst channel difference on pixels that are flat
// in both (equal to their eight neighbours), the worst elsewhere, and the mean over all channels.
struct OracleDifference {
  int worstFlat = 0;
  int worstEdge = 0;
  double mean = 0;
};
OracleDifference CompareWithOracle(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& oracle,
                                   int width, int height);

}  // namespace vexa
