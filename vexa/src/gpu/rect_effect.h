#pragma once

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// Coverage of a rectangle computed from the fragment's window position, anti-aliased or not.
class RectEffect final : public FragmentProcessor {
 public:
  // Null for a perspective matrix, a zero axis scale or a singular scaled matrix.
  static RectEffect* Make(BlockAllocator* allocator, const Rect& rect, const Matrix& viewMatrix,
                          bool antiAlias);

  std::string name() const override { return "RectEffect"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override { key->write(static_cast<uint32_t>(hasMatrix_)); }

 private:
  RectEffect(const Rect& localRect, bool antiAlias, const Matrix& deviceToLocal);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Rect localRect_;
  bool antiAlias_;
  Matrix deviceToLocal_;
  bool hasMatrix_;
};

// Coverage of a rounded rectangle (one elliptical radius per corner) from the window position.
class RRectEffect final : public FragmentProcessor {
 public:
  static RRectEffect* Make(BlockAllocator* allocator, const RRect& rrect, const Matrix& viewMatrix,
                           bool antiAlias);

  std::string name() const override { return "RRectEffect"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override { key->write(static_cast<uint32_t>(hasMatrix_)); }

 private:
  RRectEffect(const RRect& localRRect, bool antiAlias, const Matrix& deviceToLocal);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Rect localRect_;
  Point radii_[4];
  bool antiAlias_;
  Matrix deviceToLocal_;
  bool hasMatrix_;
};

}  // namespace vexa
