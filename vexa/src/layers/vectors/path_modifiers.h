#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

class PathEffect;

enum class TrimPathType : int32_t { Separate = 0, Continuous = 1 };

// Keeps a stretch of every outline gathered so far: each by itself (Separate) or all laid end to
// end (Continuous). Ends are fractions of the length; offset shifts both, 360 per full length.
class TrimPath : public VectorElement {
 public:
  static std::shared_ptr<TrimPath> Make();

  float start() const { return start_; }
  float end() const { return end_; }
  float offset() const { return offset_; }
  TrimPathType trimType() const { return trimType_; }
  void setStart(float start) { update(&start_, start); }
  void setEnd(float end) { update(&end_, end); }
  void setOffset(float degrees) { update(&offset_, degrees); }
  void setTrimType(TrimPathType type) { update(&trimType_, type); }

  int32_t type() const override { return 6; }
  void apply(VectorContext* context) override;

 private:
  TrimPath() = default;
  void applyContinuous(VectorContext* context, float start, float end) const;

  float start_ = 0;
  float end_ = 1;
  float offset_ = 0;
  TrimPathType trimType_ = TrimPathType::Separate;
};

// Rounds the corners of every outline gathered so far.
class RoundCorner : public VectorElement {
 public:
  static std::shared_ptr<RoundCorner> Make();

  float radius() const { return radius_; }
  void setRadius(float radius);

  int32_t type() const override { return 7; }
  void apply(VectorContext* context) override;

 private:
  RoundCorner() = default;
  float radius_ = 10;
  std::shared_ptr<PathEffect> effect_;
};

enum class MergePathOp : int32_t { Append = 0, Union = 1, Difference = 2, Intersect = 3, XOR = 4 };

// Combines every outline gathered so far into one, in context coordinates. The fills and strokes
// added before it do not survive.
class MergePath : public VectorElement {
 public:
  static std::shared_ptr<MergePath> Make();

  MergePathOp mode() const { return mode_; }
  void setMode(MergePathOp mode) { update(&mode_, mode); }

  int32_t type() const override { return 8; }
  void apply(VectorContext* context) override;

 private:
  MergePath() = default;
  MergePathOp mode_ = MergePathOp::Append;
};

}  // namespace vexa
