#pragma once

#include "pathgeom/path.h"

namespace pathgeom {

enum class PathOp : uint8_t { Difference = 0, Intersect = 1, Union = 2, XOR = 3, ReverseDifference = 4 };

// result = one op two, each operand under its own fill type (inverse fills included). The result
// has non-overlapping contours and an even-odd fill, inverse when the combination covers the
// outside. False (result unchanged) when an operand is not finite or the operation cannot
// complete. result may be one of the operands.
bool Op(const Path& one, const Path& two, PathOp op, Path* result);

// The same area as path with overlapping contours removed; false when it cannot be done.
bool Simplify(const Path& path, Path* result);

// Accumulates operations: each added path is combined into the result in turn, starting from an
// empty path (so the first path is usually added with Union). Any failure makes resolve fail.
class OpBuilder {
 public:
  void add(const Path& path, PathOp op);
  bool resolve(Path* result);

 private:
  Path acc_;
  bool started_ = false;
  bool failed_ = false;
};

}  // namespace pathgeom
