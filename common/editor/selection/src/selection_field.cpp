#include "selection/src/selection_field.h"

#include <initializer_list>
#include <unordered_map>
#include <utility>

namespace selection {

namespace {

using FieldNames = std::unordered_map<SelectionField, std::string>;

// Built once from the list below; a field listed again keeps its first name.
FieldNames buildNames() {
  static constexpr std::pair<SelectionField, const char*> kPairs[] = {
      {SelectionField::kX, "X"},
      {SelectionField::kY, "Y"},
      {SelectionField::kWidth, "WIDTH"},
      {SelectionField::kHeight, "HEIGHT"},
      {SelectionField::kRotation, "ROTATION"},
      {SelectionField::kTopLeftCornerRadius, "TOP_LEFT_CORNER_RADIUS"},
      {SelectionField::kTopRightCornerRadius, "TOP_RIGHT_CORNER_RADIUS"},
      {SelectionField::kBottomRightCornerRadius, "BOTTOM_RIGHT_CORNER_RADIUS"},
      {SelectionField::kBottomLeftCornerRadius, "BOTTOM_LEFT_CORNER_RADIUS"},
      {SelectionField::kCornerRadius, "CORNER_RADIUS"},
      {SelectionField::kEnableAlignment, "ENABLE_ALIGNMENT"},
      {SelectionField::kConstraintType, "CONSTRAINT_TYPE"},
      {SelectionField::kBlendMode, "BLEND_MODE"},
      {SelectionField::kLayerOpacity, "LAYER_OPACITY"},
      {SelectionField::kLayerVisible, "LAYER_VISIBLE"},
      {SelectionField::kStrokeAlign, "STROKE_ALIGN"},
      {SelectionField::kStrokeWidth, "STROKE_WIDTH"},
      {SelectionField::kStrokeLineType, "STROKE_LINE_TYPE"},
      {SelectionField::kStrokeJoin, "STROKE_JOIN"},
      {SelectionField::kFillColors, "FILL_COLORS"},
      {SelectionField::kStrokeColors, "STROKE_COLORS"},
      {SelectionField::kEffects, "EFFECTS"},
      {SelectionField::kClipsContent, "CLIPS_CONTENT"},
      {SelectionField::kOrientation, "ORIENTATION"},
      {SelectionField::kPolygonVertexCount, "POLYGON_VERTEX_COUNT"},
      {SelectionField::kLeftVertexCap, "LEFT_VERTEX_CAP"},
      {SelectionField::kRightVertexCap, "RIGHT_VERTEX_CAP"},
      {SelectionField::kVectorX, "VECTOR_X"},
      {SelectionField::kVectorY, "VECTOR_Y"},
      {SelectionField::kHandleMirroring, "HANDLE_MIRRORING"},
      {SelectionField::kExportSettings, "EXPORT_SETTINGS"},
      {SelectionField::kHorizontalConstraint, "HORIZONTAL_CONSTRAINT"},
      {SelectionField::kVerticalConstraint, "VERTICAL_CONSTRAINT"},
      {SelectionField::kStarInnerScale, "STAR_INNER_SCALE"},
      {SelectionField::kSelectionColors, "SELECTION_COLORS"},
      {SelectionField::kIsAllContainerInSelectionNodes, "IS_ALL_CONTAINER_IN_SELECTION_NODES"},
      {SelectionField::kHasContainerInSelectionNodes, "HAS_CONTAINER_IN_SELECTION_NODES"},
      {SelectionField::kSelectionNodeType, "SELECTION_NODE_TYPE"},
      {SelectionField::kArcStartingAngle, "ARC_STARTING_ANGLE"},
      {SelectionField::kArcEndingAngle, "ARC_ENDING_ANGLE"},
      {SelectionField::kArcInnerRadius, "ARC_INNER_RADIUS"},
      {SelectionField::kShowVectorPenOperation, "SHOW_VECTOR_PEN_OPERATION"},
      {SelectionField::kShowMaskOperation, "SHOW_MASK_OPERATION"},
      {SelectionField::kShowBooleanOperation, "SHOW_BOOLEAN_OPERATION"},
      {SelectionField::kMaskType, "MASK_TYPE"},
      {SelectionField::kTextFontFamily, "TEXT_FONT_FAMILY"},
      {SelectionField::kTextFontStyle, "TEXT_FONT_STYLE"},
      {SelectionField::kTextLineHeight, "TEXT_LINE_HEIGHT"},
      {SelectionField::kTextFontSize, "TEXT_FONT_SIZE"},
      {SelectionField::kTextLetterSpacing, "TEXT_LETTER_SPACING"},
      {SelectionField::kTextParagraphSpacing, "TEXT_PARAGRAPH_SPACING"},
      {SelectionField::kTextAutoResize, "TEXT_AUTO_RESIZE"},
      {SelectionField::kTextAlignHorizontal, "TEXT_ALIGN_HORIZONTAL"},
      {SelectionField::kTextAlignVertical, "TEXT_ALIGN_VERTICAL"},
      {SelectionField::kStackMode, "STACK_MODE"},
      {SelectionField::kStackSpacing, "STACK_SPACING"},
      {SelectionField::kStackHorizontalPadding, "STACK_HORIZONTAL_PADDING"},
      {SelectionField::kStackVerticalPadding, "STACK_VERTICAL_PADDING"},
      {SelectionField::kStackPrimarySizing, "STACK_PRIMARY_SIZING"},
      {SelectionField::kStackCounterSizing, "STACK_COUNTER_SIZING"},
      {SelectionField::kStackPrimaryAlignItems, "STACK_PRIMARY_ALIGN_ITEMS"},
      {SelectionField::kStackCounterAlignItems, "STACK_COUNTER_ALIGN_ITEMS"},
      {SelectionField::kStackChildPrimaryGrow, "STACK_CHILD_PRIMARY_GROW"},
      {SelectionField::kStackPaddingRight, "STACK_PADDING_RIGHT"},
      {SelectionField::kStackPaddingBottom, "STACK_PADDING_BOTTOM"},
      {SelectionField::kStackChildAlignSelf, "STACK_CHILD_ALIGN_SELF"},
      {SelectionField::kStackPositioning, "STACK_POSITIONING"},
      {SelectionField::kStackReverseZindex, "STACK_REVERSE_ZINDEX"},
      {SelectionField::kStackWrap, "STACK_WRAP"},
      {SelectionField::kStackCounterSpacing, "STACK_COUNTER_SPACING"},
      {SelectionField::kStackCounterAlignContent, "STACK_COUNTER_ALIGN_CONTENT"},
      {SelectionField::kBordersTakeSpace, "BORDERS_TAKE_SPACE"},
      {SelectionField::kShowStackComponent, "SHOW_STACK_COMPONENT"},
      {SelectionField::kShowStackSizeComponent, "SHOW_STACK_SIZE_COMPONENT"},
      {SelectionField::kStackHorizontalSizeOptions, "STACK_HORIZONTAL_SIZE_OPTIONS"},
      {SelectionField::kStackVerticalSizeOptions, "STACK_VERTICAL_SIZE_OPTIONS"},
      {SelectionField::kStackHorizontalSizeType, "STACK_HORIZONTAL_SIZE_TYPE"},
      {SelectionField::kStackVerticalSizeType, "STACK_VERTICAL_SIZE_TYPE"},
      {SelectionField::kStyleIdForFill, "STYLE_ID_FOR_FILL"},
      {SelectionField::kStyleIdForStrokeFill, "STYLE_ID_FOR_STROKE_FILL"},
      {SelectionField::kSelectionAncestorIds, "SELECTION_ANCESTOR_IDS"},
      {SelectionField::kEnableAlignToFrame, "ENABLE_ALIGN_TO_FRAME"},
      {SelectionField::kFrameLayoutMode, "FRAME_LAYOUT_MODE"},
      {SelectionField::kDisableConvertToGroup, "DISABLE_CONVERT_TO_GROUP"},
      {SelectionField::kExportNodeNames, "EXPORT_NODE_NAMES"},
      {SelectionField::kShowExportPreview, "SHOW_EXPORT_PREVIEW"},
      {SelectionField::kStyleIdForEffect, "STYLE_ID_FOR_EFFECT"},
      {SelectionField::kShowRestoreComponent, "SHOW_RESTORE_COMPONENT"},
      {SelectionField::kAnchorNodeId, "ANCHOR_NODE_ID"},
      {SelectionField::kStrokeCap, "STROKE_CAP"},
      {SelectionField::kDashPattern, "DASH_PATTERN"},
      {SelectionField::kMiterLimit, "MITER_LIMIT"},
      {SelectionField::kSelectTextNodeCharacters, "SELECT_TEXT_NODE_CHARACTERS"},
      {SelectionField::kInstanceOverrides, "INSTANCE_OVERRIDES"},
      {SelectionField::kTextDecoration, "TEXT_DECORATION"},
      {SelectionField::kStyleIdForText, "STYLE_ID_FOR_TEXT"},
      {SelectionField::kTextDecoration, "TEXT_DECORATION"},
      {SelectionField::kStyleIdForText, "STYLE_ID_FOR_TEXT"},
      {SelectionField::kSelectionNodeIds, "SELECTION_NODE_IDS"},
      {SelectionField::kStyleId, "STYLE_ID"},
      {SelectionField::kForbidHandleMirroring, "FORBID_HANDLE_MIRRORING"},
      {SelectionField::kDescription, "DESCRIPTION"},
      {SelectionField::kTextLineType, "TEXT_LINE_TYPE"},
      {SelectionField::kComponentId, "COMPONENT_ID"},
      {SelectionField::kShowAutoLayoutOperation, "SHOW_AUTO_LAYOUT_OPERATION"},
      {SelectionField::kConstrainProportions, "CONSTRAIN_PROPORTIONS"},
      {SelectionField::kTextFontName, "TEXT_FONT_NAME"},
      {SelectionField::kSelectionNodeName, "SELECTION_NODE_NAME"},
      {SelectionField::kScaleWidth, "SCALE_WIDTH"},
      {SelectionField::kScaleHeight, "SCALE_HEIGHT"},
      {SelectionField::kScaleFactor, "SCALE_FACTOR"},
      {SelectionField::kTextCase, "TEXT_CASE"},
      {SelectionField::kAllAutoLineHeight, "ALL_AUTO_LINE_HEIGHT"},
      {SelectionField::kShowAddVariant, "SHOW_ADD_VARIANT"},
      {SelectionField::kShowVariantProperties, "SHOW_VARIANT_PROPERTIES"},
      {SelectionField::kSingleStrokeType, "SINGLE_STROKE_TYPE"},
      {SelectionField::kStrokeTopWeight, "STROKE_TOP_WEIGHT"},
      {SelectionField::kStrokeBottomWeight, "STROKE_BOTTOM_WEIGHT"},
      {SelectionField::kStrokeLeftWeight, "STROKE_LEFT_WEIGHT"},
      {SelectionField::kStrokeRightWeight, "STROKE_RIGHT_WEIGHT"},
      {SelectionField::kSelectionColorIdFrequency, "SELECTION_COLOR_ID_FREQUENCY"},
      {SelectionField::kHasSectionInSelection, "HAS_SECTION_IN_SELECTION"},
      {SelectionField::kHasInstanceChildInSelection, "HAS_INSTANCE_CHILD_IN_SELECTION"},
      {SelectionField::kShowStyleAssetUpdateForFill, "SHOW_STYLE_ASSET_UPDATE_FOR_FILL"},
      {SelectionField::kShowStyleAssetUpdateForStrokeFill, "SHOW_STYLE_ASSET_UPDATE_FOR_STROKE_FILL"},
      {SelectionField::kShowStyleAssetUpdateForEffect, "SHOW_STYLE_ASSET_UPDATE_FOR_EFFECT"},
      {SelectionField::kShowStyleAssetUpdateForText, "SHOW_STYLE_ASSET_UPDATE_FOR_TEXT"},
      {SelectionField::kShowComponentAssetUpdate, "SHOW_COMPONENT_ASSET_UPDATE"},
      {SelectionField::kDashCap, "DASH_CAP"},
      {SelectionField::kTextListSpacing, "TEXT_LIST_SPACING"},
      {SelectionField::kSelectionNodeInheritName, "SELECTION_NODE_INHERIT_NAME"},
      {SelectionField::kSelectionStyles, "SELECTION_STYLES"},
      {SelectionField::kShowComponentAddProperty, "SHOW_COMPONENT_ADD_PROPERTY"},
      {SelectionField::kShowCombineAsVariants, "SHOW_COMBINE_AS_VARIANTS"},
      {SelectionField::kRotationByX, "ROTATION_BY_X"},
      {SelectionField::kRotationByY, "ROTATION_BY_Y"},
      {SelectionField::kRotation3DStatus, "ROTATION_3D_STATUS"},
      {SelectionField::kRotation3DDepth, "ROTATION_3D_DEPTH"},
      {SelectionField::kRotation3DPerspective, "ROTATION_3D_PERSPECTIVE"},
      {SelectionField::kRotation3DFlatProjection, "ROTATION_3D_FLAT_PROJECTION"},
      {SelectionField::kFontVariation, "FONT_VARIATION"},
      {SelectionField::kDisableConvertToFrame, "DISABLE_CONVERT_TO_FRAME"},
      {SelectionField::kBelongToComponentId, "BELONG_TO_COMPONENT_ID"},
      {SelectionField::kAllowExchangeCap, "ALLOW_EXCHANGE_CAP"},
      {SelectionField::kDetachOpticalSizeFromFontSize, "DETACH_OPTICAL_SIZE_FROM_FONT_SIZE"},
      {SelectionField::kVariableConsumptionMap, "VARIABLE_CONSUMPTION_MAP"},
      {SelectionField::kTextTruncation, "TEXT_TRUNCATION"},
      {SelectionField::kTextTruncatedMaxLines, "TEXT_TRUNCATED_MAX_LINES"},
      {SelectionField::kCornerSmoothing, "CORNER_SMOOTHING"},
      {SelectionField::kMinWidth, "MIN_WIDTH"},
      {SelectionField::kMinHeight, "MIN_HEIGHT"},
      {SelectionField::kMaxWidth, "MAX_WIDTH"},
      {SelectionField::kMaxHeight, "MAX_HEIGHT"},
      {SelectionField::kTransformFillGradient, "TRANSFORM_FILL_GRADIENT"},
      {SelectionField::kTransformStrokeGradient, "TRANSFORM_STROKE_GRADIENT"},
      {SelectionField::kTransformSelectionGradient, "TRANSFORM_SELECTION_GRADIENT"},
      {SelectionField::kDisableConvertToSection, "DISABLE_CONVERT_TO_SECTION"},
      {SelectionField::kTextHyperlink, "TEXT_HYPERLINK"},
      {SelectionField::kHyperlinkStatus, "HYPERLINK_STATUS"},
      {SelectionField::kShowSelectMatchingLayers, "SHOW_SELECT_MATCHING_LAYERS"},
      {SelectionField::kShowMultiTextEdit, "SHOW_MULTI_TEXT_EDIT"},
      {SelectionField::kMotionScaleX, "MOTION_SCALE_X"},
      {SelectionField::kMotionScaleY, "MOTION_SCALE_Y"},
      {SelectionField::kShowInExports, "SHOW_IN_EXPORTS"},
      {SelectionField::kSymbolDescription, "SYMBOL_DESCRIPTION"},
      {SelectionField::kComponentLinks, "COMPONENT_LINKS"},
  };
  FieldNames names;
  for (const auto& [field, name] : kPairs) names.emplace(field, name);
  return names;
}

const FieldNames& names() {
  static const FieldNames kSelectionFieldNames = buildNames();
  return kSelectionFieldNames;
}

// Filled during start-up, before any bridge service runs.
[[maybe_unused]] const FieldNames& gInitialised = names();

}  // namespace

std::string selectionFieldName(SelectionField field) {
  const FieldNames& table = names();
  auto it = table.find(field);
  return it == table.end() ? std::string() : it->second;
}

SelectionField selectionFieldFromName(const std::string& name) {
  for (const auto& [field, text] : names()) {
    if (text.size() == name.size() && text == name) return field;
  }
  return SelectionField::kNone;
}

}  // namespace selection
