#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/src/display/display_reader.h"
#include "render/src/view/view.h"
#include "schema_gen/schema.h"
#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/rect.h"

// The node reads that node views build their view properties from.
namespace ui {

using EffectList = std::vector<std::shared_ptr<Schema::Effect>>;
using PaintList = std::vector<std::shared_ptr<Schema::Paint>>;

// A field word of the node; false when the node or the field is missing.
bool readWord(const dataproc::NodePtr& node, uint32_t field, uint32_t& out);
// A boolean field that is present and true.
bool readFlag(const dataproc::NodePtr& node, uint32_t field);
// A float field stored as its bits; `absent` when missing.
float readFloat(const dataproc::NodePtr& node, uint32_t field, float absent);

// The node's effect records (field 24 `effects`).
EffectList collectNodeEffects(const dataproc::NodePtr& node, const dataproc::DisplayReader* reader);
bool hasEffectOfType8Or3(const EffectList& effects);
// The paints of field 21 or 22.
PaintList nodePaints(const dataproc::NodePtr& node, uint32_t field);
bool hasPaintOfType5Or7(const PaintList& paints);
// Visible, with an opacity other than 0 (an absent opacity counts as 1).
bool isVisiblePaint(const Schema::Paint& paint);
// The mask code of `mask` (13) and `maskType` (14): 0 unless the node is a mask.
int32_t maskCodeOf(const dataproc::NodePtr& node);
int32_t toMaskTypeCode(int32_t code);
vexa::BlendMode toVexaBlendMode(uint32_t schemaBlendMode);

// Layer styles and filters built from the node's effects. Drawing them comes with the GPU layer
// work; until then the lists are empty and widen no bounds.
render::View::Styles buildLayerStyles(const EffectList& effects, bool frameWithoutVisibleFill,
                                      bool noCornerSmoothing);
render::View::Filters buildLayerFilters(const EffectList& effects);
vexa::Rect expandByLayerStyles(const vexa::Rect& rect, const dataproc::NodePtr& node,
                               const dataproc::DisplayReader* reader);

// Field 11 `size`; null when absent or unresolved.
std::shared_ptr<const Schema::Vector> nodeSize(const dataproc::NodePtr& node);
// (0, 0, width, height) when width or height is positive, else empty.
vexa::Rect nodeSizeRect(const dataproc::NodePtr& node);
// The area the node's visible strokes cover (by weight and alignment); empty without one.
vexa::Rect nodeStrokeBounds(const dataproc::NodePtr& node, const dataproc::DisplayReader* reader);
// FRAME, COMPONENT, INSTANCE or SLIDE with `frameMaskDisabled` (40) set: its children show
// outside its box.
bool isUnclippedFrame(const dataproc::NodePtr& node);
// `cornerSmoothing` (37) and `arcData` (38) absent or not positive.
bool hasNoCornerSmoothing(const dataproc::NodePtr& node);

}  // namespace ui
