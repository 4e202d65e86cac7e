// Stroking, dashing, corner rounding and measuring of arbitrary paths: never crash or hang.
#include <cstdint>

#include "fuzz_path_reader.h"
#include "pathgeom/contour_measure.h"
#include "pathgeom/path_effect.h"
#include "pathgeom/stroke.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pathgeom;
  fuzz::ByteReader reader(data, size);
  Path src = fuzz::readPath(reader, 64);
  StrokeParams params;
  params.width = reader.coord();
  params.miterLimit = reader.coord();
  uint8_t style = reader.byte();
  params.cap = static_cast<Cap>(style % 3);
  params.join = static_cast<Join>((style / 3) % 3);
  params.doFill = (style & 0x80) != 0;
  float rs = reader.coord();
  params.resScale = rs;
  Path out;
  strokePath(src, params, &out);

  float intervals[4] = {reader.coord(), reader.coord(), reader.coord(), reader.coord()};
  if (auto dash = DashPathEffect::Make(intervals, 2 + (reader.byte() & 2), reader.coord())) {
    Path dashed;
    StrokeRec rec(StrokeRec::InitStyle::Hairline);
    dash->filterPath(&dashed, src, &rec, nullptr);
  }
  if (auto corner = CornerPathEffect::Make(reader.coord())) {
    Path rounded;
    corner->filterPath(&rounded, src, nullptr, nullptr);
  }
  ContourMeasureIter iter(src, (style & 1) != 0, 1);
  while (auto m = iter.next()) {
    Point pos, tan;
    m->getPosTan(m->length() * 0.5f, &pos, &tan);
    Path seg;
    m->getSegment(m->length() * 0.25f, m->length() * 0.75f, &seg, true);
  }
  return 0;
}
