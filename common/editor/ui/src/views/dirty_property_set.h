#pragma once

#include "entity/src/property/pro_key_bit_set.h"

namespace ui {

// The fields of a view's node that changed since its last update, or "everything".
class DirtyPropertySet {
 public:
  virtual ~DirtyPropertySet() = default;

  // Adds the fields of the set (numbers 1 to 427 and 10000 to 10007; others have no bit).
  virtual void markDirty(const entity::ProKeyBitSet& fields) { dirtyFields_ |= fields; }
  virtual void clearDirty(const entity::ProKeyBitSet& fields) {
    fields.forEach([this](uint32_t f) { dirtyFields_.remove(f); });
  }
  virtual bool isDirty() const { return allDirty_ || !dirtyFields_.empty(); }
  virtual void reset() {
    allDirty_ = false;
    dirtyFields_.clear();
  }

  bool allDirty() const { return allDirty_; }
  const entity::ProKeyBitSet& dirtyFields() const { return dirtyFields_; }
  bool isFieldDirty(uint32_t field) const { return dirtyFields_.test(field); }

 protected:
  bool allDirty_ = false;
  entity::ProKeyBitSet dirtyFields_;
};

// True when the two sets share a field.
bool intersects(const entity::ProKeyBitSet& a, const entity::ProKeyBitSet& b);

}  // namespace ui
