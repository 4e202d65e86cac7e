#include "schema/src/value_hash.h"

#include "schema/src/node_change.h"

namespace Schema {

uint64_t poolHashOf(const NodeChange& value) {
  uint64_t h = pool::kAbsentHash;
  for (const NodeChange::Pair& p : value.fields()) {
    h = (h ^ uint64_t(p.field)) * pool::kFnvPrime;
    h = (h ^ uint64_t(p.value)) * pool::kFnvPrime;
  }
  return h;
}

bool poolEqualsOf(const NodeChange& a, const NodeChange& b) {
  const auto& x = b.fields();  // the candidate's cells first, then the stored value's
  const auto& y = a.fields();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i].field != y[i].field || x[i].value != y[i].value) return false;
  return true;
}

}  // namespace Schema
