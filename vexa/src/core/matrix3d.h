#pragma once

#include <cstring>

namespace vexa {

// A 4x4 float transform stored by columns (values_[col * 4 + row]); points are column vectors.
class Matrix3D {
 public:
  constexpr Matrix3D() = default;

  static const Matrix3D& I() {
    static constexpr Matrix3D identity;
    return identity;
  }

  float getRowColumn(int row, int column) const { return values_[column * 4 + row]; }
  void setRowColumn(int row, int column, float value) { values_[column * 4 + row] = value; }

  friend bool operator==(const Matrix3D& a, const Matrix3D& b) {
    for (int i = 0; i < 16; ++i) {
      if (!(a.values_[i] == b.values_[i])) return false;
    }
    return true;
  }
  friend bool operator!=(const Matrix3D& a, const Matrix3D& b) { return !(a == b); }

 private:
  float values_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

}  // namespace vexa
