// The registry as built: its pools, intern functions, handler tables and field kinds, and the
// shape each pooled type takes (bytes its hash reads, whether its fields are interned first).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "entity/src/pools/entity_pools.h"

namespace {

using entity::EntityPools;
using entity::FieldKind;

TEST(RegistryTest, HoldsEveryPoolTableAndKind) {
  EntityPools pools;
  EXPECT_EQ(pools.poolCount(), 227u);
  EXPECT_EQ(pools.poolsByField().size(), 217u);
  EXPECT_EQ(pools.poolsByName().size(), 223u);
  EXPECT_EQ(pools.internFns().size(), 224u);
  EXPECT_EQ(pools.objectHandlers().size(), 54u);
  EXPECT_EQ(pools.internHandlers().size(), 212u);
  EXPECT_EQ(pools.resolveHandlers().size(), 212u);
  EXPECT_EQ(pools.internArrayHandlers().size(), 37u);
  EXPECT_EQ(pools.resolveArrayHandlers().size(), 37u);
  EXPECT_EQ(pools.convertHandlers().size(), 426u);
  EXPECT_EQ(pools.restoreHandlers().size(), 426u);

  std::map<FieldKind, int> kinds;
  for (const auto& [field, kind] : pools.fieldKinds()) ++kinds[kind];
  const std::map<FieldKind, int> expected = {
      {FieldKind::Bool, 71},       {FieldKind::Float, 36},         {FieldKind::Int, 3},
      {FieldKind::UInt, 9},        {FieldKind::Enum, 83},          {FieldKind::Object, 142},
      {FieldKind::String, 33},     {FieldKind::ObjectArray, 36},   {FieldKind::BasicArray, 7},
      {FieldKind::LargeScalar, 5}, {FieldKind::NodeChangeArray, 1}};
  EXPECT_EQ(kinds, expected);

  // Field 56 has nothing anywhere; field 126 is the one node-change list.
  EXPECT_EQ(pools.fieldKinds().count(56), 0u);
  EXPECT_EQ(pools.convertHandlers().count(56), 0u);
  EXPECT_EQ(pools.poolsByField().count(56), 0u);
  EXPECT_EQ(pools.fieldKinds().at(126), FieldKind::NodeChangeArray);
  // One pool serves every field of one type.
  EXPECT_EQ(pools.poolForField(1), pools.poolForType("GUID"));
  EXPECT_EQ(pools.poolForField(421), pools.poolForType("GUID"));
  EXPECT_EQ(pools.poolForField(5), pools.poolForField(397));
  EXPECT_EQ(pools.poolForType("Rect"), nullptr);
  EXPECT_EQ(pools.internFns().count("Rect"), 0u);
  EXPECT_EQ(pools.internFns().count("string"), 1u);
  // The array pool starts with the empty array alone.
  EXPECT_EQ(pools.arrayPool().size(), 1u);
  EXPECT_EQ(pools.arrayPool().emptyArrayId(), 0u);
  EXPECT_EQ(pools.arrayPool().sortedIds(), std::vector<uint32_t>{0});
}

struct Shape {
  const char* name;
  uint32_t hashBytes;  // as built
  uint32_t expected;   // 0 for a structural hash
  bool visits;
  bool expectedVisits;
};

TEST(RegistryTest, EveryTypeHashesTheBytesItsLayoutHolds) {
  const Shape kShapes[] = {
      {"AgendaMetadata", Schema::AgendaMetadata::kPoolHashBytes, 28,
       Schema::AgendaMetadata::kPoolVisitsFields, true},
      {"AgendaMetadataMap", Schema::AgendaMetadataMap::kPoolHashBytes, 0,
       Schema::AgendaMetadataMap::kPoolVisitsFields, false},
      {"AgendaMetadataMapEntry", Schema::AgendaMetadataMapEntry::kPoolHashBytes, 12,
       Schema::AgendaMetadataMapEntry::kPoolVisitsFields, true},
      {"AgendaMusicInfo", Schema::AgendaMusicInfo::kPoolHashBytes, 12,
       Schema::AgendaMusicInfo::kPoolVisitsFields, true},
      {"AgendaPositionMap", Schema::AgendaPositionMap::kPoolHashBytes, 0,
       Schema::AgendaPositionMap::kPoolVisitsFields, false},
      {"AgendaPositionMapEntry", Schema::AgendaPositionMapEntry::kPoolHashBytes, 12,
       Schema::AgendaPositionMapEntry::kPoolVisitsFields, true},
      {"AgendaTimerInfo", Schema::AgendaTimerInfo::kPoolHashBytes, 8,
       Schema::AgendaTimerInfo::kPoolVisitsFields, false},
      {"AgendaVoteInfo", Schema::AgendaVoteInfo::kPoolHashBytes, 8, Schema::AgendaVoteInfo::kPoolVisitsFields,
       false},
      {"AnimationPresetData", Schema::AnimationPresetData::kPoolHashBytes, 12,
       Schema::AnimationPresetData::kPoolVisitsFields, true},
      {"AnimationPresetId", Schema::AnimationPresetId::kPoolHashBytes, 12,
       Schema::AnimationPresetId::kPoolVisitsFields, true},
      {"AnimationPresetKeyframeTrackParameter", Schema::AnimationPresetKeyframeTrackParameter::kPoolHashBytes,
       16, Schema::AnimationPresetKeyframeTrackParameter::kPoolVisitsFields, true},
      {"AnimationPresets", Schema::AnimationPresets::kPoolHashBytes, 0,
       Schema::AnimationPresets::kPoolVisitsFields, false},
      {"AnimationState", Schema::AnimationState::kPoolHashBytes, 12,
       Schema::AnimationState::kPoolVisitsFields, true},
      {"Annotation", Schema::Annotation::kPoolHashBytes, 0, Schema::Annotation::kPoolVisitsFields, true},
      {"AnnotationMeasurement", Schema::AnnotationMeasurement::kPoolHashBytes, 40,
       Schema::AnnotationMeasurement::kPoolVisitsFields, true},
      {"AnnotationProperty", Schema::AnnotationProperty::kPoolHashBytes, 8,
       Schema::AnnotationProperty::kPoolVisitsFields, false},
      {"AppearBehavior", Schema::AppearBehavior::kPoolHashBytes, 36,
       Schema::AppearBehavior::kPoolVisitsFields, true},
      {"ArcData", Schema::ArcData::kPoolHashBytes, 16, Schema::ArcData::kPoolVisitsFields, false},
      {"ARIAAttributeAnyValue", Schema::ARIAAttributeAnyValue::kPoolHashBytes, 0,
       Schema::ARIAAttributeAnyValue::kPoolVisitsFields, true},
      {"ARIAAttributeData", Schema::ARIAAttributeData::kPoolHashBytes, 12,
       Schema::ARIAAttributeData::kPoolVisitsFields, true},
      {"ARIAAttributesMap", Schema::ARIAAttributesMap::kPoolHashBytes, 0,
       Schema::ARIAAttributesMap::kPoolVisitsFields, false},
      {"ARIAAttributesMapEntry", Schema::ARIAAttributesMapEntry::kPoolHashBytes, 12,
       Schema::ARIAAttributesMapEntry::kPoolVisitsFields, true},
      {"AssetId", Schema::AssetId::kPoolHashBytes, 32, Schema::AssetId::kPoolVisitsFields, true},
      {"AssetIdEntry", Schema::AssetIdEntry::kPoolHashBytes, 12, Schema::AssetIdEntry::kPoolVisitsFields,
       true},
      {"AssetIdMap", Schema::AssetIdMap::kPoolHashBytes, 0, Schema::AssetIdMap::kPoolVisitsFields, false},
      {"AssetRef", Schema::AssetRef::kPoolHashBytes, 12, Schema::AssetRef::kPoolVisitsFields, true},
      {"Baseline", Schema::Baseline::kPoolHashBytes, 36, Schema::Baseline::kPoolVisitsFields, true},
      {"BehaviorTransition", Schema::BehaviorTransition::kPoolHashBytes, 0,
       Schema::BehaviorTransition::kPoolVisitsFields, false},
      {"BezierHandles", Schema::BezierHandles::kPoolHashBytes, 20, Schema::BezierHandles::kPoolVisitsFields,
       false},
      {"Blob", Schema::Blob::kPoolHashBytes, 0, Schema::Blob::kPoolVisitsFields, false},
      {"Blockquote", Schema::Blockquote::kPoolHashBytes, 16, Schema::Blockquote::kPoolVisitsFields, true},
      {"Circle", Schema::Circle::kPoolHashBytes, 12, Schema::Circle::kPoolVisitsFields, true},
      {"CirclePoint", Schema::CirclePoint::kPoolHashBytes, 16, Schema::CirclePoint::kPoolVisitsFields, true},
      {"CMSAlias", Schema::CMSAlias::kPoolHashBytes, 16, Schema::CMSAlias::kPoolVisitsFields, true},
      {"CMSConsumptionMap", Schema::CMSConsumptionMap::kPoolHashBytes, 0,
       Schema::CMSConsumptionMap::kPoolVisitsFields, false},
      {"CMSConsumptionMapEntry", Schema::CMSConsumptionMapEntry::kPoolHashBytes, 12,
       Schema::CMSConsumptionMapEntry::kPoolVisitsFields, true},
      {"CMSFilterCritera", Schema::CMSFilterCritera::kPoolHashBytes, 0,
       Schema::CMSFilterCritera::kPoolVisitsFields, false},
      {"CMSSelector", Schema::CMSSelector::kPoolHashBytes, 0, Schema::CMSSelector::kPoolVisitsFields, true},
      {"CMSSelectorFilter", Schema::CMSSelectorFilter::kPoolHashBytes, 16,
       Schema::CMSSelectorFilter::kPoolVisitsFields, true},
      {"CMSSelectorSort", Schema::CMSSelectorSort::kPoolHashBytes, 12,
       Schema::CMSSelectorSort::kPoolVisitsFields, true},
      {"CodeComponentId", Schema::CodeComponentId::kPoolHashBytes, 12,
       Schema::CodeComponentId::kPoolVisitsFields, true},
      {"CodeFileId", Schema::CodeFileId::kPoolHashBytes, 12, Schema::CodeFileId::kPoolVisitsFields, true},
      {"CodeLibraryId", Schema::CodeLibraryId::kPoolHashBytes, 12, Schema::CodeLibraryId::kPoolVisitsFields,
       true},
      {"CodeSyntaxMap", Schema::CodeSyntaxMap::kPoolHashBytes, 0, Schema::CodeSyntaxMap::kPoolVisitsFields,
       false},
      {"CodeSyntaxMapEntry", Schema::CodeSyntaxMapEntry::kPoolHashBytes, 12,
       Schema::CodeSyntaxMapEntry::kPoolVisitsFields, true},
      {"Color", Schema::Color::kPoolHashBytes, 16, Schema::Color::kPoolVisitsFields, false},
      {"ColorArray", Schema::ColorArray::kPoolHashBytes, 0, Schema::ColorArray::kPoolVisitsFields, false},
      {"ColorPoint", Schema::ColorPoint::kPoolHashBytes, 12, Schema::ColorPoint::kPoolVisitsFields, true},
      {"ColorStop", Schema::ColorStop::kPoolHashBytes, 8, Schema::ColorStop::kPoolVisitsFields, true},
      {"ColorStopVar", Schema::ColorStopVar::kPoolHashBytes, 16, Schema::ColorStopVar::kPoolVisitsFields,
       true},
      {"ComponentData", Schema::ComponentData::kPoolHashBytes, 0, Schema::ComponentData::kPoolVisitsFields,
       true},
      {"ComponentId", Schema::ComponentId::kPoolHashBytes, 12, Schema::ComponentId::kPoolVisitsFields, true},
      {"ComponentLink", Schema::ComponentLink::kPoolHashBytes, 16, Schema::ComponentLink::kPoolVisitsFields,
       true},
      {"ComponentPropAssignment", Schema::ComponentPropAssignment::kPoolHashBytes, 20,
       Schema::ComponentPropAssignment::kPoolVisitsFields, true},
      {"ComponentPropDef", Schema::ComponentPropDef::kPoolHashBytes, 40,
       Schema::ComponentPropDef::kPoolVisitsFields, true},
      {"ComponentPropPreferredValues", Schema::ComponentPropPreferredValues::kPoolHashBytes, 0,
       Schema::ComponentPropPreferredValues::kPoolVisitsFields, false},
      {"ComponentPropRef", Schema::ComponentPropRef::kPoolHashBytes, 24,
       Schema::ComponentPropRef::kPoolVisitsFields, true},
      {"ComponentPropValue", Schema::ComponentPropValue::kPoolHashBytes, 20,
       Schema::ComponentPropValue::kPoolVisitsFields, true},
      {"ConditionalActions", Schema::ConditionalActions::kPoolHashBytes, 0,
       Schema::ConditionalActions::kPoolVisitsFields, true},
      {"ConnectorAnchorPoint", Schema::ConnectorAnchorPoint::kPoolHashBytes, 12,
       Schema::ConnectorAnchorPoint::kPoolVisitsFields, true},
      {"ConnectorEndpoint", Schema::ConnectorEndpoint::kPoolHashBytes, 16,
       Schema::ConnectorEndpoint::kPoolVisitsFields, true},
      {"ConnectorTextMidpoint", Schema::ConnectorTextMidpoint::kPoolHashBytes, 16,
       Schema::ConnectorTextMidpoint::kPoolVisitsFields, false},
      {"CooperRevertData", Schema::CooperRevertData::kPoolHashBytes, 8,
       Schema::CooperRevertData::kPoolVisitsFields, true},
      {"CursorBehavior", Schema::CursorBehavior::kPoolHashBytes, 16,
       Schema::CursorBehavior::kPoolVisitsFields, true},
      {"Decoration", Schema::Decoration::kPoolHashBytes, 0, Schema::Decoration::kPoolVisitsFields, false},
      {"DerivedImmutableFrameData", Schema::DerivedImmutableFrameData::kPoolHashBytes, 0,
       Schema::DerivedImmutableFrameData::kPoolVisitsFields, false},
      {"DerivedTextData", Schema::DerivedTextData::kPoolHashBytes, 0,
       Schema::DerivedTextData::kPoolVisitsFields, true},
      {"DerivedTextLineData", Schema::DerivedTextLineData::kPoolHashBytes, 8,
       Schema::DerivedTextLineData::kPoolVisitsFields, false},
      {"DesignSystemMetaMap", Schema::DesignSystemMetaMap::kPoolHashBytes, 0,
       Schema::DesignSystemMetaMap::kPoolVisitsFields, false},
      {"DesignSystemMetaMapEntry", Schema::DesignSystemMetaMapEntry::kPoolHashBytes, 12,
       Schema::DesignSystemMetaMapEntry::kPoolVisitsFields, true},
      {"DeveloperRelatedLink", Schema::DeveloperRelatedLink::kPoolHashBytes, 20,
       Schema::DeveloperRelatedLink::kPoolVisitsFields, true},
      {"DiagramParentIndex", Schema::DiagramParentIndex::kPoolHashBytes, 8,
       Schema::DiagramParentIndex::kPoolVisitsFields, true},
      {"EasingData", Schema::EasingData::kPoolHashBytes, 12, Schema::EasingData::kPoolVisitsFields, true},
      {"EditInfo", Schema::EditInfo::kPoolHashBytes, 20, Schema::EditInfo::kPoolVisitsFields, true},
      {"EditScope", Schema::EditScope::kPoolHashBytes, 16, Schema::EditScope::kPoolVisitsFields, true},
      {"EditScopeInfo", Schema::EditScopeInfo::kPoolHashBytes, 0, Schema::EditScopeInfo::kPoolVisitsFields,
       false},
      {"EditScopeSnapshot", Schema::EditScopeSnapshot::kPoolHashBytes, 0,
       Schema::EditScopeSnapshot::kPoolVisitsFields, false},
      {"EditScopeStack", Schema::EditScopeStack::kPoolHashBytes, 0, Schema::EditScopeStack::kPoolVisitsFields,
       false},
      {"Effect", Schema::Effect::kPoolHashBytes, 184, Schema::Effect::kPoolVisitsFields, true},
      {"EmbedData", Schema::EmbedData::kPoolHashBytes, 56, Schema::EmbedData::kPoolVisitsFields, true},
      {"ExportConstraint", Schema::ExportConstraint::kPoolHashBytes, 8,
       Schema::ExportConstraint::kPoolVisitsFields, false},
      {"ExportSettings", Schema::ExportSettings::kPoolHashBytes, 36,
       Schema::ExportSettings::kPoolVisitsFields, true},
      {"Expression", Schema::Expression::kPoolHashBytes, 0, Schema::Expression::kPoolVisitsFields, false},
      {"FilterColorAdjust", Schema::FilterColorAdjust::kPoolHashBytes, 32,
       Schema::FilterColorAdjust::kPoolVisitsFields, false},
      {"FirstDraftData", Schema::FirstDraftData::kPoolHashBytes, 12,
       Schema::FirstDraftData::kPoolVisitsFields, true},
      {"FirstDraftKit", Schema::FirstDraftKit::kPoolHashBytes, 12, Schema::FirstDraftKit::kPoolVisitsFields,
       true},
      {"FirstDraftKitElementData", Schema::FirstDraftKitElementData::kPoolHashBytes, 8,
       Schema::FirstDraftKitElementData::kPoolVisitsFields, false},
      {"FocusBehavior", Schema::FocusBehavior::kPoolHashBytes, 12, Schema::FocusBehavior::kPoolVisitsFields,
       true},
      {"FontMetaData", Schema::FontMetaData::kPoolHashBytes, 0, Schema::FontMetaData::kPoolVisitsFields,
       true},
      {"FontName", Schema::FontName::kPoolHashBytes, 12, Schema::FontName::kPoolVisitsFields, true},
      {"FontVariation", Schema::FontVariation::kPoolHashBytes, 16, Schema::FontVariation::kPoolVisitsFields,
       true},
      {"GeneratedAnimationPreset", Schema::GeneratedAnimationPreset::kPoolHashBytes, 8,
       Schema::GeneratedAnimationPreset::kPoolVisitsFields, true},
      {"Glyph", Schema::Glyph::kPoolHashBytes, 0, Schema::Glyph::kPoolVisitsFields, true},
      {"Gradient", Schema::Gradient::kPoolHashBytes, 0, Schema::Gradient::kPoolVisitsFields, false},
      {"GradientParameterValue", Schema::GradientParameterValue::kPoolHashBytes, 0,
       Schema::GradientParameterValue::kPoolVisitsFields, false},
      {"GradientStop", Schema::GradientStop::kPoolHashBytes, 12, Schema::GradientStop::kPoolVisitsFields,
       true},
      {"GUID", Schema::GUID::kPoolHashBytes, 8, Schema::GUID::kPoolVisitsFields, false},
      {"Guide", Schema::Guide::kPoolHashBytes, 16, Schema::Guide::kPoolVisitsFields, true},
      {"GUIDMapping", Schema::GUIDMapping::kPoolHashBytes, 8, Schema::GUIDMapping::kPoolVisitsFields, true},
      {"GUIDPath", Schema::GUIDPath::kPoolHashBytes, 0, Schema::GUIDPath::kPoolVisitsFields, false},
      {"GUIDPathMapping", Schema::GUIDPathMapping::kPoolHashBytes, 12,
       Schema::GUIDPathMapping::kPoolVisitsFields, true},
      {"GUIDPositionMap", Schema::GUIDPositionMap::kPoolHashBytes, 0,
       Schema::GUIDPositionMap::kPoolVisitsFields, false},
      {"GUIDPositionMapEntry", Schema::GUIDPositionMapEntry::kPoolHashBytes, 12,
       Schema::GUIDPositionMapEntry::kPoolVisitsFields, true},
      {"HandoffStatusMap", Schema::HandoffStatusMap::kPoolHashBytes, 0,
       Schema::HandoffStatusMap::kPoolVisitsFields, false},
      {"HandoffStatusMapEntry", Schema::HandoffStatusMapEntry::kPoolHashBytes, 12,
       Schema::HandoffStatusMapEntry::kPoolVisitsFields, true},
      {"HoverBehavior", Schema::HoverBehavior::kPoolHashBytes, 12, Schema::HoverBehavior::kPoolVisitsFields,
       true},
      {"HubFileAttribution", Schema::HubFileAttribution::kPoolHashBytes, 12,
       Schema::HubFileAttribution::kPoolVisitsFields, true},
      {"Hyperlink", Schema::Hyperlink::kPoolHashBytes, 16, Schema::Hyperlink::kPoolVisitsFields, true},
      {"HyperlinkBox", Schema::HyperlinkBox::kPoolHashBytes, 20, Schema::HyperlinkBox::kPoolVisitsFields,
       true},
      {"Image", Schema::Image::kPoolHashBytes, 0, Schema::Image::kPoolVisitsFields, true},
      {"ImageParameterValue", Schema::ImageParameterValue::kPoolHashBytes, 32,
       Schema::ImageParameterValue::kPoolVisitsFields, true},
      {"InstanceOverrideStash", Schema::InstanceOverrideStash::kPoolHashBytes, 0,
       Schema::InstanceOverrideStash::kPoolVisitsFields, true},
      {"InstanceOverrideStashV2", Schema::InstanceOverrideStashV2::kPoolHashBytes, 0,
       Schema::InstanceOverrideStashV2::kPoolVisitsFields, true},
      {"InstanceSwapPreferredValue", Schema::InstanceSwapPreferredValue::kPoolHashBytes, 12,
       Schema::InstanceSwapPreferredValue::kPoolVisitsFields, true},
      {"InternalDataForTest", Schema::InternalDataForTest::kPoolHashBytes, 8,
       Schema::InternalDataForTest::kPoolVisitsFields, false},
      {"JsRuntimeAlias", Schema::JsRuntimeAlias::kPoolHashBytes, 8, Schema::JsRuntimeAlias::kPoolVisitsFields,
       true},
      {"KeyframeAnyValue", Schema::KeyframeAnyValue::kPoolHashBytes, 44,
       Schema::KeyframeAnyValue::kPoolVisitsFields, true},
      {"KeyframeTrackAnyParameter", Schema::KeyframeTrackAnyParameter::kPoolHashBytes, 16,
       Schema::KeyframeTrackAnyParameter::kPoolVisitsFields, true},
      {"KeyframeTrackId", Schema::KeyframeTrackId::kPoolHashBytes, 12,
       Schema::KeyframeTrackId::kPoolVisitsFields, true},
      {"KeyframeTrackParameter", Schema::KeyframeTrackParameter::kPoolHashBytes, 12,
       Schema::KeyframeTrackParameter::kPoolVisitsFields, true},
      {"KeyframeTrackParameterValue", Schema::KeyframeTrackParameterValue::kPoolHashBytes, 0,
       Schema::KeyframeTrackParameterValue::kPoolVisitsFields, false},
      {"KeyframeValueData", Schema::KeyframeValueData::kPoolHashBytes, 12,
       Schema::KeyframeValueData::kPoolVisitsFields, true},
      {"KeyTrigger", Schema::KeyTrigger::kPoolHashBytes, 0, Schema::KeyTrigger::kPoolVisitsFields, false},
      {"LayoutGrid", Schema::LayoutGrid::kPoolHashBytes, 56, Schema::LayoutGrid::kPoolVisitsFields, true},
      {"LibraryMoveHistoryItem", Schema::LibraryMoveHistoryItem::kPoolHashBytes, 12,
       Schema::LibraryMoveHistoryItem::kPoolVisitsFields, true},
      {"LibraryMoveInfo", Schema::LibraryMoveInfo::kPoolHashBytes, 12,
       Schema::LibraryMoveInfo::kPoolVisitsFields, true},
      {"Line", Schema::Line::kPoolHashBytes, 12, Schema::Line::kPoolVisitsFields, true},
      {"LinkBehavior", Schema::LinkBehavior::kPoolHashBytes, 20, Schema::LinkBehavior::kPoolVisitsFields,
       true},
      {"LinkPreviewData", Schema::LinkPreviewData::kPoolHashBytes, 36,
       Schema::LinkPreviewData::kPoolVisitsFields, true},
      {"ManagedStringAlias", Schema::ManagedStringAlias::kPoolHashBytes, 0,
       Schema::ManagedStringAlias::kPoolVisitsFields, true},
      {"ManagedStringId", Schema::ManagedStringId::kPoolHashBytes, 12,
       Schema::ManagedStringId::kPoolVisitsFields, true},
      {"ManagedStringPlaceholderMapEntry", Schema::ManagedStringPlaceholderMapEntry::kPoolHashBytes, 12,
       Schema::ManagedStringPlaceholderMapEntry::kPoolVisitsFields, true},
      {"ManualKeyframeTrackParameter", Schema::ManualKeyframeTrackParameter::kPoolHashBytes, 12,
       Schema::ManualKeyframeTrackParameter::kPoolVisitsFields, true},
      {"MarqueeBehavior", Schema::MarqueeBehavior::kPoolHashBytes, 16,
       Schema::MarqueeBehavior::kPoolVisitsFields, false},
      {"Matrix", Schema::Matrix::kPoolHashBytes, 24, Schema::Matrix::kPoolVisitsFields, false},
      {"Mention", Schema::Mention::kPoolHashBytes, 40, Schema::Mention::kPoolVisitsFields, true},
      {"MentionBox", Schema::MentionBox::kPoolHashBytes, 24, Schema::MentionBox::kPoolVisitsFields, true},
      {"MigrationStatus", Schema::MigrationStatus::kPoolHashBytes, 8,
       Schema::MigrationStatus::kPoolVisitsFields, false},
      {"MultiplayerFieldVersion", Schema::MultiplayerFieldVersion::kPoolHashBytes, 12,
       Schema::MultiplayerFieldVersion::kPoolVisitsFields, false},
      {"MultiplayerMap", Schema::MultiplayerMap::kPoolHashBytes, 0, Schema::MultiplayerMap::kPoolVisitsFields,
       false},
      {"MultiplayerMapEntry", Schema::MultiplayerMapEntry::kPoolHashBytes, 12,
       Schema::MultiplayerMapEntry::kPoolVisitsFields, true},
      {"NodeBehaviors", Schema::NodeBehaviors::kPoolHashBytes, 40, Schema::NodeBehaviors::kPoolVisitsFields,
       true},
      {"NodeFieldAlias", Schema::NodeFieldAlias::kPoolHashBytes, 16,
       Schema::NodeFieldAlias::kPoolVisitsFields, true},
      {"NodeGenerationData", Schema::NodeGenerationData::kPoolHashBytes, 0,
       Schema::NodeGenerationData::kPoolVisitsFields, false},
      {"Number", Schema::Number::kPoolHashBytes, 8, Schema::Number::kPoolVisitsFields, false},
      {"OptionalVector", Schema::OptionalVector::kPoolHashBytes, 8, Schema::OptionalVector::kPoolVisitsFields,
       true},
      {"OverlayBackgroundAppearance", Schema::OverlayBackgroundAppearance::kPoolHashBytes, 12,
       Schema::OverlayBackgroundAppearance::kPoolVisitsFields, true},
      {"Paint", Schema::Paint::kPoolHashBytes, 0, Schema::Paint::kPoolVisitsFields, true},
      {"PaintFilterMessage", Schema::PaintFilterMessage::kPoolHashBytes, 44,
       Schema::PaintFilterMessage::kPoolVisitsFields, false},
      {"ParentIndex", Schema::ParentIndex::kPoolHashBytes, 8, Schema::ParentIndex::kPoolVisitsFields, true},
      {"PasteSource", Schema::PasteSource::kPoolHashBytes, 12, Schema::PasteSource::kPoolVisitsFields, true},
      {"Path", Schema::Path::kPoolHashBytes, 20, Schema::Path::kPoolVisitsFields, true},
      {"Perspective", Schema::Perspective::kPoolHashBytes, 8, Schema::Perspective::kPoolVisitsFields, false},
      {"PlatformShapeDefinition", Schema::PlatformShapeDefinition::kPoolHashBytes, 0,
       Schema::PlatformShapeDefinition::kPoolVisitsFields, true},
      {"PlatformShapePropertyMapEntry", Schema::PlatformShapePropertyMapEntry::kPoolHashBytes, 0,
       Schema::PlatformShapePropertyMapEntry::kPoolVisitsFields, false},
      {"PluginData", Schema::PluginData::kPoolHashBytes, 16, Schema::PluginData::kPoolVisitsFields, true},
      {"PluginRelaunchData", Schema::PluginRelaunchData::kPoolHashBytes, 20,
       Schema::PluginRelaunchData::kPoolVisitsFields, true},
      {"Posture", Schema::Posture::kPoolHashBytes, 8, Schema::Posture::kPoolVisitsFields, false},
      {"PressBehavior", Schema::PressBehavior::kPoolHashBytes, 12, Schema::PressBehavior::kPoolVisitsFields,
       true},
      {"PropRefValue", Schema::PropRefValue::kPoolHashBytes, 8, Schema::PropRefValue::kPoolVisitsFields,
       true},
      {"PrototypeAction", Schema::PrototypeAction::kPoolHashBytes, 0,
       Schema::PrototypeAction::kPoolVisitsFields, true},
      {"PrototypeDevice", Schema::PrototypeDevice::kPoolHashBytes, 20,
       Schema::PrototypeDevice::kPoolVisitsFields, true},
      {"PrototypeEvent", Schema::PrototypeEvent::kPoolHashBytes, 32,
       Schema::PrototypeEvent::kPoolVisitsFields, true},
      {"PrototypeInteraction", Schema::PrototypeInteraction::kPoolHashBytes, 0,
       Schema::PrototypeInteraction::kPoolVisitsFields, true},
      {"PrototypeStartingPoint", Schema::PrototypeStartingPoint::kPoolHashBytes, 16,
       Schema::PrototypeStartingPoint::kPoolVisitsFields, true},
      {"PrototypeVariableTarget", Schema::PrototypeVariableTarget::kPoolHashBytes, 12,
       Schema::PrototypeVariableTarget::kPoolVisitsFields, true},
      {"Rect", Schema::Rect::kPoolHashBytes, 16, Schema::Rect::kPoolVisitsFields, false},
      {"ResponsiveSetSettings", Schema::ResponsiveSetSettings::kPoolHashBytes, 76,
       Schema::ResponsiveSetSettings::kPoolVisitsFields, true},
      {"ResponsiveTextStyleVariant", Schema::ResponsiveTextStyleVariant::kPoolHashBytes, 32,
       Schema::ResponsiveTextStyleVariant::kPoolVisitsFields, true},
      {"RichMediaData", Schema::RichMediaData::kPoolHashBytes, 12, Schema::RichMediaData::kPoolVisitsFields,
       true},
      {"Rotation3D", Schema::Rotation3D::kPoolHashBytes, 20, Schema::Rotation3D::kPoolVisitsFields, false},
      {"ScrollParallaxBehavior", Schema::ScrollParallaxBehavior::kPoolHashBytes, 16,
       Schema::ScrollParallaxBehavior::kPoolVisitsFields, false},
      {"ScrollTransformBehavior", Schema::ScrollTransformBehavior::kPoolHashBytes, 28,
       Schema::ScrollTransformBehavior::kPoolVisitsFields, true},
      {"SectionPresetInfo", Schema::SectionPresetInfo::kPoolHashBytes, 32,
       Schema::SectionPresetInfo::kPoolVisitsFields, true},
      {"SectionStatusInfo", Schema::SectionStatusInfo::kPoolHashBytes, 24,
       Schema::SectionStatusInfo::kPoolVisitsFields, true},
      {"SharedComponentMasterData", Schema::SharedComponentMasterData::kPoolHashBytes, 0,
       Schema::SharedComponentMasterData::kPoolVisitsFields, true},
      {"SharedStyleMasterData", Schema::SharedStyleMasterData::kPoolHashBytes, 16,
       Schema::SharedStyleMasterData::kPoolVisitsFields, true},
      {"SharedStyleReference", Schema::SharedStyleReference::kPoolHashBytes, 12,
       Schema::SharedStyleReference::kPoolVisitsFields, true},
      {"SharedSymbolReference", Schema::SharedSymbolReference::kPoolHashBytes, 0,
       Schema::SharedSymbolReference::kPoolVisitsFields, true},
      {"SlideThemeData", Schema::SlideThemeData::kPoolHashBytes, 12,
       Schema::SlideThemeData::kPoolVisitsFields, true},
      {"SlideThemeMap", Schema::SlideThemeMap::kPoolHashBytes, 0, Schema::SlideThemeMap::kPoolVisitsFields,
       false},
      {"SlideThemeMapEntry", Schema::SlideThemeMapEntry::kPoolHashBytes, 12,
       Schema::SlideThemeMapEntry::kPoolVisitsFields, true},
      {"SlideThemeProps", Schema::SlideThemeProps::kPoolHashBytes, 0,
       Schema::SlideThemeProps::kPoolVisitsFields, true},
      {"SlotContentId", Schema::SlotContentId::kPoolHashBytes, 8, Schema::SlotContentId::kPoolVisitsFields,
       true},
      {"SpringParams", Schema::SpringParams::kPoolHashBytes, 16, Schema::SpringParams::kPoolVisitsFields,
       false},
      {"StampData", Schema::StampData::kPoolHashBytes, 16, Schema::StampData::kPoolVisitsFields, true},
      {"StateGroupId", Schema::StateGroupId::kPoolHashBytes, 12, Schema::StateGroupId::kPoolVisitsFields,
       true},
      {"StateGroupPropertyValueOrder", Schema::StateGroupPropertyValueOrder::kPoolHashBytes, 0,
       Schema::StateGroupPropertyValueOrder::kPoolVisitsFields, true},
      {"StyleAnimation", Schema::StyleAnimation::kPoolHashBytes, 8, Schema::StyleAnimation::kPoolVisitsFields,
       true},
      {"StyleId", Schema::StyleId::kPoolHashBytes, 12, Schema::StyleId::kPoolVisitsFields, true},
      {"StyleIdForAnimation", Schema::StyleIdForAnimation::kPoolHashBytes, 0,
       Schema::StyleIdForAnimation::kPoolVisitsFields, true},
      {"TableRowColumnPositionMap", Schema::TableRowColumnPositionMap::kPoolHashBytes, 0,
       Schema::TableRowColumnPositionMap::kPoolVisitsFields, false},
      {"TableRowColumnPositionMapEntry", Schema::TableRowColumnPositionMapEntry::kPoolHashBytes, 12,
       Schema::TableRowColumnPositionMapEntry::kPoolVisitsFields, true},
      {"TableRowColumnSizeMap", Schema::TableRowColumnSizeMap::kPoolHashBytes, 0,
       Schema::TableRowColumnSizeMap::kPoolVisitsFields, false},
      {"TableRowColumnSizeMapEntry", Schema::TableRowColumnSizeMapEntry::kPoolHashBytes, 12,
       Schema::TableRowColumnSizeMapEntry::kPoolVisitsFields, true},
      {"TextData", Schema::TextData::kPoolHashBytes, 0, Schema::TextData::kPoolVisitsFields, true},
      {"TextLineData", Schema::TextLineData::kPoolHashBytes, 44, Schema::TextLineData::kPoolVisitsFields,
       false},
      {"TextListData", Schema::TextListData::kPoolHashBytes, 20, Schema::TextListData::kPoolVisitsFields,
       false},
      {"TextPathStart", Schema::TextPathStart::kPoolHashBytes, 12, Schema::TextPathStart::kPoolVisitsFields,
       false},
      {"ThemeID", Schema::ThemeID::kPoolHashBytes, 12, Schema::ThemeID::kPoolVisitsFields, true},
      {"TimelineAssignmentKey", Schema::TimelineAssignmentKey::kPoolHashBytes, 12,
       Schema::TimelineAssignmentKey::kPoolVisitsFields, true},
      {"TimelineAssignmentsMap", Schema::TimelineAssignmentsMap::kPoolHashBytes, 0,
       Schema::TimelineAssignmentsMap::kPoolVisitsFields, false},
      {"TimelineAssignmentsMapEntry", Schema::TimelineAssignmentsMapEntry::kPoolHashBytes, 12,
       Schema::TimelineAssignmentsMapEntry::kPoolVisitsFields, true},
      {"TimelineBindingData", Schema::TimelineBindingData::kPoolHashBytes, 24,
       Schema::TimelineBindingData::kPoolVisitsFields, false},
      {"TimelineData", Schema::TimelineData::kPoolHashBytes, 32, Schema::TimelineData::kPoolVisitsFields,
       true},
      {"TimelineDefinitionsMap", Schema::TimelineDefinitionsMap::kPoolHashBytes, 0,
       Schema::TimelineDefinitionsMap::kPoolVisitsFields, false},
      {"TimelineDefinitionsMapEntry", Schema::TimelineDefinitionsMapEntry::kPoolHashBytes, 12,
       Schema::TimelineDefinitionsMapEntry::kPoolVisitsFields, true},
      {"TransitionEasingAnyValue", Schema::TransitionEasingAnyValue::kPoolHashBytes, 12,
       Schema::TransitionEasingAnyValue::kPoolVisitsFields, true},
      {"TransitionInfo", Schema::TransitionInfo::kPoolHashBytes, 12,
       Schema::TransitionInfo::kPoolVisitsFields, false},
      {"TRSSTransform2D", Schema::TRSSTransform2D::kPoolHashBytes, 20,
       Schema::TRSSTransform2D::kPoolVisitsFields, true},
      {"VariableAnyValue", Schema::VariableAnyValue::kPoolHashBytes, 124,
       Schema::VariableAnyValue::kPoolVisitsFields, true},
      {"VariableData", Schema::VariableData::kPoolHashBytes, 16, Schema::VariableData::kPoolVisitsFields,
       true},
      {"VariableDataMap", Schema::VariableDataMap::kPoolHashBytes, 0,
       Schema::VariableDataMap::kPoolVisitsFields, false},
      {"VariableDataMapEntry", Schema::VariableDataMapEntry::kPoolHashBytes, 16,
       Schema::VariableDataMapEntry::kPoolVisitsFields, true},
      {"VariableDataValues", Schema::VariableDataValues::kPoolHashBytes, 0,
       Schema::VariableDataValues::kPoolVisitsFields, false},
      {"VariableDataValuesEntry", Schema::VariableDataValuesEntry::kPoolHashBytes, 12,
       Schema::VariableDataValuesEntry::kPoolVisitsFields, true},
      {"VariableFontStyle", Schema::VariableFontStyle::kPoolHashBytes, 16,
       Schema::VariableFontStyle::kPoolVisitsFields, true},
      {"VariableID", Schema::VariableID::kPoolHashBytes, 12, Schema::VariableID::kPoolVisitsFields, true},
      {"VariableIdOrVariableOverrideId", Schema::VariableIdOrVariableOverrideId::kPoolHashBytes, 12,
       Schema::VariableIdOrVariableOverrideId::kPoolVisitsFields, true},
      {"VariableMap", Schema::VariableMap::kPoolHashBytes, 0, Schema::VariableMap::kPoolVisitsFields, false},
      {"VariableMapValue", Schema::VariableMapValue::kPoolHashBytes, 12,
       Schema::VariableMapValue::kPoolVisitsFields, true},
      {"VariableModeBySetMap", Schema::VariableModeBySetMap::kPoolHashBytes, 0,
       Schema::VariableModeBySetMap::kPoolVisitsFields, false},
      {"VariableModeBySetMapEntry", Schema::VariableModeBySetMapEntry::kPoolHashBytes, 12,
       Schema::VariableModeBySetMapEntry::kPoolVisitsFields, true},
      {"VariableOverrideId", Schema::VariableOverrideId::kPoolHashBytes, 12,
       Schema::VariableOverrideId::kPoolVisitsFields, true},
      {"VariableSetID", Schema::VariableSetID::kPoolHashBytes, 12, Schema::VariableSetID::kPoolVisitsFields,
       true},
      {"VariableSetMode", Schema::VariableSetMode::kPoolHashBytes, 16,
       Schema::VariableSetMode::kPoolVisitsFields, true},
      {"Vector", Schema::Vector::kPoolHashBytes, 8, Schema::Vector::kPoolVisitsFields, false},
      {"VectorData", Schema::VectorData::kPoolHashBytes, 0, Schema::VectorData::kPoolVisitsFields, true},
      {"Video", Schema::Video::kPoolHashBytes, 0, Schema::Video::kPoolVisitsFields, true},
      {"VideoPlayback", Schema::VideoPlayback::kPoolHashBytes, 8, Schema::VideoPlayback::kPoolVisitsFields,
       false},
      {"WidgetDerivedSubtreeCursor", Schema::WidgetDerivedSubtreeCursor::kPoolHashBytes, 12,
       Schema::WidgetDerivedSubtreeCursor::kPoolVisitsFields, false},
      {"WidgetHoverStyle", Schema::WidgetHoverStyle::kPoolHashBytes, 0,
       Schema::WidgetHoverStyle::kPoolVisitsFields, false},
      {"WidgetMetadata", Schema::WidgetMetadata::kPoolHashBytes, 16,
       Schema::WidgetMetadata::kPoolVisitsFields, true},
      {"WidgetPointer", Schema::WidgetPointer::kPoolHashBytes, 8, Schema::WidgetPointer::kPoolVisitsFields,
       true},
      {"WidgetPropertyMenuItem", Schema::WidgetPropertyMenuItem::kPoolHashBytes, 0,
       Schema::WidgetPropertyMenuItem::kPoolVisitsFields, true},
      {"WidgetPropertyMenuSelectorOption", Schema::WidgetPropertyMenuSelectorOption::kPoolHashBytes, 12,
       Schema::WidgetPropertyMenuSelectorOption::kPoolVisitsFields, true},
  };
  for (const Shape& s : kShapes) {
    EXPECT_EQ(s.hashBytes, s.expected) << s.name;
    EXPECT_EQ(s.visits, s.expectedVisits) << s.name;
  }
}

}  // namespace

namespace {

using entity::kNoId;

TEST(RegistryTest, TypedInternsAndInternByName) {
  EntityPools pools;
  auto empty = std::make_shared<std::string>();
  uint32_t emptyId = pools.intern(5, empty);
  EXPECT_NE(emptyId, kNoId);
  EXPECT_EQ(pools.intern(5, empty), emptyId);
  EXPECT_EQ(pools.internByName("string", empty.get()), kNoId);
  EXPECT_EQ(pools.intern(56, std::make_shared<std::string>("x")), kNoId);
  EXPECT_EQ(pools.intern(5, std::shared_ptr<std::string>()), kNoId);

  auto guid = std::make_shared<Schema::GUID>();
  guid->set_sessionNumber(3);
  guid->set_localNumber(4);
  uint32_t g = pools.internGuid(1, guid);
  EXPECT_EQ(pools._makeInternFn()("GUID", guid.get()), g);
  Schema::Rect rect;
  EXPECT_EQ(pools._makeInternFn()("Rect", &rect), kNoId);

  // A message with an owned block has its fields interned into its slots first; a default one
  // is interned as it stands, and all default ones share one id.
  auto ref = std::make_shared<Schema::AssetRef>();
  ref->set_assetKey("key");
  auto id = std::make_shared<Schema::StyleId>();
  id->set_assetRef(ref);
  uint32_t styled = pools.intern(19, id);
  EXPECT_EQ(pools.intern(20, std::make_shared<Schema::StyleId>(*id)), styled);
  EXPECT_NE(pools.intern(19, std::make_shared<Schema::StyleId>()), styled);
  auto strings = pools.typedPoolForField<std::string>(5);
  EXPECT_EQ(strings->size(), 2u);  // "" and "key"
}

TEST(RegistryTest, StringAndNodeChangeListHandlers) {
  EntityPools pools;
  const auto& convert = pools.convertHandlers().at(5);
  const auto& restore = pools.restoreHandlers().at(5);
  uint32_t abc = convert(std::string("abc"));
  EXPECT_EQ(convert(std::make_shared<std::string>("abc")), abc);
  EXPECT_EQ(convert(std::make_shared<const std::string>("abc")), abc);
  EXPECT_EQ(convert("abc"), kNoId);  // a const char*
  EXPECT_EQ(convert(std::any()), kNoId);
  uint32_t empty = convert(std::string());
  EXPECT_NE(empty, kNoId);
  EXPECT_EQ(std::any_cast<std::string>(restore(empty)), "");
  EXPECT_FALSE(restore(kNoId).has_value());

  const auto& list = pools.convertHandlers().at(126);
  const auto& back = pools.restoreHandlers().at(126);
  auto change = [](uint32_t field, uint32_t value) {
    auto c = std::make_shared<Schema::NodeChange>();
    c->setRaw(field, value);
    return c;
  };
  using Changes = std::vector<std::shared_ptr<Schema::NodeChange>>;
  // An empty list stays a (present) empty list.
  EXPECT_EQ(list(Changes{}), pools.arrayPool().emptyArrayId());
  EXPECT_EQ(list(Changes{std::make_shared<Schema::NodeChange>()}), pools.arrayPool().emptyArrayId());
  EXPECT_EQ(list(std::string("not a list")), kNoId);
  uint32_t two = list(Changes{change(7, 1), nullptr, change(8, 2)});
  EXPECT_NE(two, kNoId);
  EXPECT_EQ(list(Changes{change(7, 1), change(8, 2)}), two);
  auto restored = std::any_cast<Changes>(back(two));
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[1]->fieldValue(8), 2u);
  EXPECT_TRUE(std::any_cast<Changes>(back(kNoId)).empty());

  // Equal GUIDs handed to an object handler come back as one shared instance.
  const auto& shared = pools.objectHandlers().at(1);
  auto a = std::make_shared<Schema::GUID>();
  auto b = std::make_shared<Schema::GUID>();
  a->set_localNumber(9);
  b->set_localNumber(9);
  auto first = std::any_cast<std::shared_ptr<Schema::GUID>>(shared(a));
  EXPECT_EQ(std::any_cast<std::shared_ptr<Schema::GUID>>(shared(b)), first);
}

}  // namespace
