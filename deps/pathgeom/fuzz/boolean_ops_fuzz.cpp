// Boolean operations and simplification on arbitrary paths: never crash or hang; a success gives
// finite geometry.
#include <cstdint>
#include <cstdlib>

#include "fuzz_path_reader.h"
#include "pathgeom/path_ops.h"
#include "pathgeom/triangulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pathgeom;
  fuzz::ByteReader reader(data, size);
  Path a = fuzz::readPath(reader, 48);
  Path b = fuzz::readPath(reader, 48);
  PathOp op = static_cast<PathOp>(reader.byte() % 5);
  Path result;
  if (Op(a, b, op, &result) && !result.isFinite()) std::abort();
  Path simple;
  if (Simplify(a, &simple) && !simple.isFinite()) std::abort();
  std::vector<float> tris;
  triangulatePath(b, Rect::MakeWH(256, 256), 0.25f, &tris);
  return 0;
}
