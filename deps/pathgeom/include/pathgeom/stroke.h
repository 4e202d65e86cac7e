#pragma once

#include "pathgeom/path.h"

namespace pathgeom {

enum class Cap : uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class Join : uint8_t { Miter = 0, Round = 1, Bevel = 2 };

// How geometry is painted: fill, hairline (width 0), stroke, or stroke and fill, with the stroke's
// width, caps, joins, miter limit and the resolution scale (device pixels per path unit) that sets
// the stroker's tolerance.
class StrokeRec {
 public:
  enum class InitStyle : uint8_t { Hairline, Fill };
  enum class Style : uint8_t { Hairline, Fill, Stroke, StrokeAndFill };

  explicit StrokeRec(InitStyle s = InitStyle::Fill);

  Style getStyle() const;
  float getWidth() const { return width_; }
  float getMiter() const { return miterLimit_; }
  Cap getCap() const { return cap_; }
  Join getJoin() const { return join_; }
  float getResScale() const { return resScale_; }
  bool isHairlineStyle() const { return getStyle() == Style::Hairline; }
  bool isFillStyle() const { return getStyle() == Style::Fill; }

  void setFillStyle();
  void setHairlineStyle();
  // Width 0 means hairline (strokeAndFill is then ignored); a negative width is ignored.
  void setStrokeStyle(float width, bool strokeAndFill = false);
  // A negative miter limit is ignored (the default 4 stays).
  void setStrokeParams(Cap cap, Join join, float miterLimit);
  // A scale that is not finite or not above 0 is ignored.
  void setResScale(float rs);

  // Stroke and stroke-and-fill styles outline their geometry; fill and hairline do not.
  bool needToApply() const;
  // Writes the outline of src into dst (which may be src). False when nothing is to be done
  // (fill or hairline) and dst is left alone.
  bool applyToPath(Path* dst, const Path& src) const;

  // How far the painted outline reaches beyond the geometry.
  float getInflationRadius() const;

  bool operator==(const StrokeRec& o) const;

 private:
  float resScale_ = 1;
  float width_ = -1;  // -1 marks fill
  float miterLimit_ = 4;
  Cap cap_ = Cap::Butt;
  Join join_ = Join::Miter;
  bool strokeAndFill_ = false;
};

// The stroker itself. dst receives a winding-filled outline (made inverse when src is inverse);
// a width that is not positive and finite leaves dst empty.
struct StrokeParams {
  float width = 1;
  float miterLimit = 4;
  Cap cap = Cap::Butt;
  Join join = Join::Miter;
  float resScale = 1;
  // Also add the source geometry (stroke and fill).
  bool doFill = false;
};
void strokePath(const Path& src, const StrokeParams& params, Path* dst);

}  // namespace pathgeom
