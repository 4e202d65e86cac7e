// Wire examples of the document and collaboration messages, one row each: the message built with
// its setters encodes to the listed bytes, and those bytes decode (by definition name) to a message
// that encodes back to them. Rows whose input is not in canonical form (a bool byte of 2, say) list
// the canonical bytes apart.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "schema/tests/support/codec_test_helpers.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/roundtrip.h"
#include "schema_gen/schema.h"

namespace Schema {
namespace {

template <class T, class Build>
Bytes built(Build build) {
  T value;
  build(value);
  return encoded(value);
}

std::shared_ptr<GUID> guid(uint32_t session, uint32_t local) {
  auto g = std::make_shared<GUID>();
  g->set_sessionNumber(session);
  g->set_localNumber(local);
  return g;
}

std::shared_ptr<Color> color(float r, float g, float b, float a) {
  auto c = std::make_shared<Color>();
  c->set_r(r);
  c->set_g(g);
  c->set_b(b);
  c->set_a(a);
  return c;
}

std::shared_ptr<ColorStop> stop(std::shared_ptr<Color> c, float position) {
  auto s = std::make_shared<ColorStop>();
  s->set_color(std::move(c));
  s->set_position(position);
  return s;
}

const Bytes kOne{0x7F, 0x00, 0x00, 0x00};  // the var-float 1.0

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Example {
  const char* what;
  const char* type;      // definition name
  Bytes in;              // the bytes of the example
  Bytes fromSetters;     // the message built with setters, encoded
  Bytes canonical = {};  // what `in` encodes back to when that differs from `in`
};

TEST(MessageExamplesTest, BytesInFieldsOutAndBack) {
  MemoryPools pools;
  const Example examples[] = {
      // Collaboration envelope, mutations, queries.
      {"version message with field 15 = 5",
       "Message",
       {0x03, 0x00, 0x0F, 0x0A, 0x00},
       built<Message>([](Message& m) {
         m.set_type(0);
         m.set_field15(5);
       })},
      {"mutation message 1/2 with an empty mutation",
       "Message",
       {0x01, 0x01, 0x02, 0x02, 0x03, 0x01, 0x05, 0x00, 0x00},
       built<Message>([](Message& m) {
         m.set_sessionID(1);
         m.set_ackID(2);
         m.set_type(1);
         m.set_mutation(std::make_shared<Mutation>());
       })},
      {"mutation with an empty node-change array",
       "Mutation",
       {0x01, 0x00, 0x00},
       built<Mutation>([](Mutation& m) { m.set_nodeChanges({}); })},
      {"mutation with one blob",
       "Mutation",
       {0x03, 0x01, 0x03, 0x0A, 0x0B, 0x0C, 0x00},
       built<Mutation>([](Mutation& m) {
         auto blob = std::make_shared<Blob>();
         blob->set_bytes({0x0A, 0x0B, 0x0C});
         m.set_blobs({blob});
       })},
      {"scene-graph query {0:0, 1, 0}",
       "SceneGraphQuery",
       {0x01, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x00},
       built<SceneGraphQuery>([](SceneGraphQuery& q) {
         q.set_startingNode(guid(0, 0));
         q.set_field2(1);
         q.set_field3(0);
       })},
      // Presence.
      {"selection a, [b, c]",
       "Selection",
       {0x01, 'a', 0x00, 0x02, 0x02, 'b', 0x00, 'c', 0x00, 0x00},
       built<Selection>([](Selection& s) {
         s.set_field1("a");
         s.set_field2({"b", "c"});
       })},
      {"dragging a, [b, c]",
       "Dragging",
       {0x01, 'a', 0x00, 0x02, 0x02, 'b', 0x00, 'c', 0x00, 0x00},
       built<Dragging>([](Dragging& d) {
         d.set_field1("a");
         d.set_field2({"b", "c"});
       })},
      {"pointer with a zero vector", "Pointer", {0x04, 0x00, 0x00, 0x00}, built<Pointer>([](Pointer& p) {
         p.set_field4(std::make_shared<Vector>());
       })},
      {"user change of session 7", "UserChange", {0x01, 0x07, 0x00}, built<UserChange>([](UserChange& u) {
         u.set_sessionID(7);
       })},
      {"user change disconnected",
       "UserChange",
       {0x01, 0x07, 0x02, 0x00, 0x00},
       built<UserChange>([](UserChange& u) {
         u.set_sessionID(7);
         u.set_connected(false);
       })},
      {"user change field 33", "UserChange", {0x21, 'x', 0x00, 0x00}, built<UserChange>([](UserChange& u) {
         u.set_field33("x");
       })},
      {"followed sessions [3, 0]",
       "UserChange",
       {0x09, 0x02, 0x03, 0x00, 0x00},
       built<UserChange>([](UserChange& u) {
         u.set_followedSessionIDs({3, 0});
       })},
      {"three GUIDs",
       "GUIDTriple",
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
       built<GUIDTriple>([](GUIDTriple& t) {
         t.set_field1(guid(1, 2));
         t.set_field2(guid(3, 4));
         t.set_field3(guid(5, 6));
       })},
      {"collaboration event -1", "CollabEvent", {0x01, 0x01, 0x00}, built<CollabEvent>([](CollabEvent& e) {
         e.set_field1(-1);
       })},
      {"collaboration event 1", "CollabEvent", {0x01, 0x02, 0x00}, built<CollabEvent>([](CollabEvent& e) {
         e.set_field1(1);
       })},
      {"tracing info with an empty string",
       "TracingInfo",
       {0x01, 0x00, 0x00},
       built<TracingInfo>([](TracingInfo& t) { t.set_field1(""); })},
      {"participant a", "Participant", {0x02, 'a', 0x00, 0x00}, built<Participant>([](Participant& p) {
         p.set_field2("a");
       })},
      {"participant with an empty field 1",
       "Participant",
       {0x01, 0x00, 0x00},
       built<Participant>([](Participant& p) { p.set_field1(""); })},
      {"playback keyframe with no field",
       "PlaybackChangeKeyframe",
       {0x00},
       built<PlaybackChangeKeyframe>([](auto&) {})},
      // Paint and its parts.
      {"colour stop at 1.0", "ColorStopVar", cat({{0x03}, kOne, {0x00}}),
       built<ColorStopVar>([](ColorStopVar& s) { s.set_position(1.0f); })},
      {"variable data 1, 300",
       "VariableData",
       {0x02, 0x01, 0x03, 0xAC, 0x02, 0x00},
       built<VariableData>([](VariableData& d) {
         d.set_dataType(1);
         d.set_resolvedDataType(300);
       })},
      {"image hash 01 02", "Image", {0x01, 0x02, 0x01, 0x02, 0x00}, built<Image>([](Image& i) {
         i.set_hash({1, 2});
       })},
      {"image with an empty hash", "Image", {0x01, 0x00, 0x00}, built<Image>([](Image& i) {
         i.set_hash({});
       })},
      {"image name and field 3", "Image",
       cat({{0x02},
            {'i', 'm', 'p', 'o', 'r', 't', 'e', 'd', '_', 'i', 'm', 'a', 'g', 'e'},
            {0x00, 0x03, 0x07, 0x00}}),
       built<Image>([](Image& i) {
         i.set_name("imported_image");
         i.set_field3(7);
       })},
      {"filter exposure 1.0", "PaintFilterMessage", cat({{0x05}, kOne, {0x00}}),
       built<PaintFilterMessage>([](PaintFilterMessage& f) { f.set_exposure(1.0f); })},
      {"filter contrast 0",
       "PaintFilterMessage",
       {0x09, 0x00, 0x00},
       built<PaintFilterMessage>([](PaintFilterMessage& f) { f.set_contrast(0.0f); })},
      {"filter field 10 = 1.0", "PaintFilterMessage", cat({{0x0A}, kOne, {0x00}}),
       built<PaintFilterMessage>([](PaintFilterMessage& f) { f.set_field10(1.0f); })},
      {"empty paint", "Paint", {0x00}, built<Paint>([](auto&) {})},
      {"solid red paint", "Paint",
       cat({{0x01, 0x00, 0x02}, kOne, {0x00, 0x00}, kOne, {0x03}, kOne, {0x04, 0x01, 0x05, 0x01, 0x00}}),
       built<Paint>([](Paint& p) {
         p.set_type(PaintType(0));
         p.set_color(color(1, 0, 0, 1));
         p.set_opacity(1.0f);
         p.set_visible(true);
         p.set_blendMode(BlendMode(1));
       })},
      {"gradient stops", "Paint",
       cat({{0x06, 0x02, 0x00, 0x00, 0x00}, kOne, {0x00}, kOne, kOne, kOne, kOne, kOne, {0x00}}),
       built<Paint>([](Paint& p) {
         p.set_stops({stop(color(0, 0, 0, 1), 0), stop(color(1, 1, 1, 1), 1)});
       })},
      {"paint visible from byte 2",
       "Paint",
       {0x04, 0x02, 0x00},
       built<Paint>([](Paint& p) { p.set_visible(true); }),
       {0x04, 0x01, 0x00}},
      // Text.
      {"empty font metadata", "FontMetaData", {0x00}, built<FontMetaData>([](auto&) {})},
      {"empty font variation", "FontVariation", {0x00}, built<FontVariation>([](auto&) {})},
      {"font variation wght 700",
       "FontVariation",
       {0x01, 0xF4, 0xD0, 0x9D, 0xBB, 0x07, 0x03, 0x88, 0x00, 0x00, 0x5E, 0x00},
       built<FontVariation>([](FontVariation& v) {
         v.set_axisTag(0x77676874);
         v.set_value(700.0f);
       })},
      {"font weight 0x80000000",
       "FontMetaData",
       {0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00},
       built<FontMetaData>([](FontMetaData& m) { m.set_weight(INT32_MIN); })},
      {"font metadata with an empty field 3",
       "FontMetaData",
       {0x03, 0x00, 0x00},
       built<FontMetaData>([](FontMetaData& m) { m.set_field3({}); })},
      {"mention box field 4 from byte 2",
       "MentionBox",
       {0x04, 0x02, 0x00},
       built<MentionBox>([](MentionBox& b) { b.set_field4(true); }),
       {0x04, 0x01, 0x00}},
      {"text path start field 2 from byte 2",
       "TextPathStart",
       {0x02, 0x02, 0x00},
       built<TextPathStart>([](TextPathStart& t) { t.set_field2(true); }),
       {0x02, 0x01, 0x00}},
      // Vectors, components, instances.
      {"vector data with an empty override table",
       "VectorData",
       {0x03, 0x00, 0x00},
       built<VectorData>([](VectorData& v) { v.set_styleOverrideTable({}); })},
      {"empty GUID path present", "GUIDPath", {0x01, 0x00, 0x00}, built<GUIDPath>([](GUIDPath& p) {
         p.set_nodeIds({});
       })},
      {"GUID path without ids", "GUIDPath", {0x00}, built<GUIDPath>([](auto&) {})},
      {"id message with neither reference", "StyleId", {0x00}, built<StyleId>([](auto&) {})},
      {"generation data field 2 false",
       "NodeGenerationData",
       {0x02, 0x00, 0x00},
       built<NodeGenerationData>([](NodeGenerationData& d) { d.set_field2(false); })},
      {"symbol reference field 9",
       "SharedSymbolReference",
       {0x09, 0x01, 0x00},
       built<SharedSymbolReference>([](SharedSymbolReference& r) { r.set_field9(true); })},
      {"symbol reference with empty bytes",
       "SharedSymbolReference",
       {0x05, 0x00, 0x00},
       built<SharedSymbolReference>([](SharedSymbolReference& r) { r.set_field5({}); })},
      {"stash with an empty field 3",
       "InstanceOverrideStashV2",
       {0x03, 0x00, 0x00},
       built<InstanceOverrideStashV2>([](InstanceOverrideStashV2& s) { s.set_field3({}); })},
      {"stash field 2 GUID 1:2",
       "InstanceOverrideStashV2",
       {0x02, 0x01, 0x02, 0x00},
       built<InstanceOverrideStashV2>([](InstanceOverrideStashV2& s) { s.set_field2(guid(1, 2)); })},
      {"component property with id and type",
       "ComponentPropDef",
       {0x01, 0x01, 0x02, 0x06, 0x03, 0x00},
       built<ComponentPropDef>([](ComponentPropDef& d) {
         d.set_id(guid(1, 2));
         d.set_type(3);
       })},
      {"optional vector without value", "OptionalVector", {0x00}, built<OptionalVector>([](auto&) {})},
      {"optional vector (1, 0)", "OptionalVector", cat({{0x01}, kOne, {0x00, 0x00}}),
       built<OptionalVector>([](OptionalVector& v) {
         auto value = std::make_shared<Vector>();
         value->set_x(1.0f);
         v.set_value(value);
       })},
      {"preferred values both empty",
       "ComponentPropPreferredValues",
       {0x01, 0x00, 0x02, 0x00, 0x00},
       built<ComponentPropPreferredValues>([](ComponentPropPreferredValues& v) {
         v.set_stringValues({});
         v.set_instanceSwapValues({});
       })},
      // Effects, grids, links, maps.
      {"empty effect", "Effect", {0x00}, built<Effect>([](auto&) {})},
      {"effect count 200", "Effect", {0x0E, 0xC8, 0x01, 0x00}, built<Effect>([](Effect& e) {
         e.set_count(200);
       })},
      {"effect visible from byte 2",
       "Effect",
       {0x05, 0x02, 0x00},
       built<Effect>([](Effect& e) { e.set_visible(true); }),
       {0x05, 0x01, 0x00}},
      {"layout grid field 4 = -3", "LayoutGrid", {0x04, 0x05, 0x00}, built<LayoutGrid>([](LayoutGrid& g) {
         g.set_field4(-3);
       })},
      {"hyperlink abc", "Hyperlink", {0x01, 'a', 'b', 'c', 0x00, 0x00}, built<Hyperlink>([](Hyperlink& h) {
         h.set_url("abc");
       })},
      {"video playback all false",
       "VideoPlayback",
       {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00},
       built<VideoPlayback>([](VideoPlayback& v) {
         v.set_field1(false);
         v.set_field2(false);
         v.set_field3(false);
       })},
      {"variable map present and empty",
       "VariableDataMap",
       {0x01, 0x00, 0x00},
       built<VariableDataMap>([](VariableDataMap& m) { m.set_entries({}); })},
      {"variable map absent", "VariableDataMap", {0x00}, built<VariableDataMap>([](auto&) {})},
      {"migration status false",
       "MigrationStatus",
       {0x01, 0x00, 0x00},
       built<MigrationStatus>([](MigrationStatus& s) { s.set_field1(false); })},
      {"migration status from byte 2",
       "MigrationStatus",
       {0x01, 0x02, 0x00},
       built<MigrationStatus>([](MigrationStatus& s) { s.set_field1(true); }),
       {0x01, 0x01, 0x00}},
      {"key trigger with no codes", "KeyTrigger", {0x01, 0x00, 0x00}, built<KeyTrigger>([](KeyTrigger& k) {
         k.set_field1({});
       })},
      {"key trigger codes -1, 1",
       "KeyTrigger",
       {0x01, 0x02, 0x01, 0x02, 0x00},
       built<KeyTrigger>([](KeyTrigger& k) {
         k.set_field1({-1, 1});
       })},
      {"empty interaction", "PrototypeInteraction", {0x00}, built<PrototypeInteraction>([](auto&) {})},
      // Timelines, animation, drafts.
      {"transform with only a rotation", "TRSSTransform2D", cat({{0x02}, kOne, {0x00}}),
       built<TRSSTransform2D>([](TRSSTransform2D& t) { t.set_rotation(1.0f); })},
      {"timeline of duration 0", "TimelineData", {0x01, 0x00, 0x00}, built<TimelineData>([](TimelineData& t) {
         t.set_durationUs(0);
       })},
      {"timeline of duration 2^32",
       "TimelineData",
       {0x01, 0x80, 0x80, 0x80, 0x80, 0x10, 0x00},
       built<TimelineData>([](TimelineData& t) { t.set_durationUs(1ull << 32); })},
      {"empty bezier handles", "BezierHandles", {0x00}, built<BezierHandles>([](auto&) {})},
      {"style for animation field 4 = -1",
       "StyleIdForAnimation",
       {0x04, 0x01, 0x00},
       built<StyleIdForAnimation>([](StyleIdForAnimation& s) { s.set_field4(-1); })},
      {"revert data with an empty node change",
       "CooperRevertData",
       {0x01, 0x00, 0x00},
       built<CooperRevertData>([](CooperRevertData& d) { d.set_field1(std::make_shared<NodeChange>()); })},
      {"revert data with a null node change",
       "CooperRevertData",
       {0x00},
       built<CooperRevertData>([](CooperRevertData& d) { d.set_field1(nullptr); })},
      {"draft kit element 300",
       "FirstDraftKitElementData",
       {0x01, 0xAC, 0x02, 0x00},
       built<FirstDraftKitElementData>([](FirstDraftKitElementData& d) { d.set_field1(300); })},
      {"variant error kind 0",
       "VariantPropertyErrorInfo",
       {0x01, 0x00, 0x00},
       built<VariantPropertyErrorInfo>([](VariantPropertyErrorInfo& e) { e.set_errorKind(0); })},
      {"variant error with ids",
       "VariantPropertyErrorInfo",
       {0x01, 0x03, 0x02, 0x02, 0x01, 0x05, 0x01, 0x07, 0x00},
       built<VariantPropertyErrorInfo>([](VariantPropertyErrorInfo& e) {
         e.set_errorKind(3);
         e.set_variantIds({guid(1, 5), guid(1, 7)});
       })},
      {"slide theme with no styles",
       "SlideThemeProps",
       {0x03, 0x00, 0x00},
       built<SlideThemeProps>([](SlideThemeProps& p) { p.set_styleIds({}); })},
      {"annotation with no properties",
       "Annotation",
       {0x02, 0x00, 0x00},
       built<Annotation>([](Annotation& a) { a.set_properties({}); })},
      {"animation state with an identity-free matrix",
       "AnimationState",
       {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       built<AnimationState>([](AnimationState& s) { s.set_field2(std::make_shared<Matrix>()); })},
      {"action with an animation state",
       "PrototypeAction",
       {0x21, 0x01, 0x00, 0x00, 0x00},
       built<PrototypeAction>([](PrototypeAction& a) {
         auto state = std::make_shared<AnimationState>();
         state->set_field1(0.0f);
         a.set_animationState(state);
       })},
      {"property reference 5:7",
       "PropRefValue",
       {0x01, 0x05, 0x07, 0x00},
       built<PropRefValue>([](PropRefValue& r) { r.set_defId(guid(5, 7)); })},
      {"keyframe value fields 1 and 2", "KeyframeAnyValue",
       cat({{0x01}, kOne, {0x02, 0x00, 0x00, 0x00}, kOne, {0x00}}),
       built<KeyframeAnyValue>([](KeyframeAnyValue& v) {
         v.set_field1(1.0f);
         v.set_field2(color(0, 0, 0, 1));
       })},
      {"keyframe value field 5 from byte 7",
       "KeyframeAnyValue",
       {0x05, 0x07, 0x00},
       built<KeyframeAnyValue>([](KeyframeAnyValue& v) { v.set_field5(true); }),
       {0x05, 0x01, 0x00}},
      {"aria value from byte 7",
       "ARIAAttributeAnyValue",
       {0x01, 0x07, 0x00},
       built<ARIAAttributeAnyValue>([](ARIAAttributeAnyValue& v) { v.set_field1(true); }),
       {0x01, 0x01, 0x00}},
      {"aria value with an empty list",
       "ARIAAttributeAnyValue",
       {0x05, 0x00, 0x00},
       built<ARIAAttributeAnyValue>([](ARIAAttributeAnyValue& v) { v.set_field5({}); })},
      {"edit scope stack with no scopes",
       "EditScopeStack",
       {0x01, 0x00, 0x00},
       built<EditScopeStack>([](EditScopeStack& s) { s.set_field1({}); })},
      {"binding location index -1",
       "NodeContentsKeyframeBindingLocation",
       {0x03, 0x01, 0x00},
       built<NodeContentsKeyframeBindingLocation>(
           [](NodeContentsKeyframeBindingLocation& l) { l.set_index(-1); })},
      {"binding location field 4",
       "NodeContentsKeyframeBindingLocation",
       {0x04, 0x09, 0x00},
       built<NodeContentsKeyframeBindingLocation>(
           [](NodeContentsKeyframeBindingLocation& l) { l.set_parameterField(9); })},
      {"node change field 427 (1, 0)", "NodeChange", cat({{0xAB, 0x03}, kOne, {0x00, 0x00}}),
       built<NodeChange>([](NodeChange& c) {
         auto v = std::make_shared<Vector>();
         v->set_x(1.0f);
         c.set_field427(v);
       })},
      {"timeline definitions present and empty",
       "TimelineDefinitionsMap",
       {0x01, 0x00, 0x00},
       built<TimelineDefinitionsMap>([](TimelineDefinitionsMap& m) { m.set_entries({}); })},
      {"size entry without its GUID, size 0",
       "TableRowColumnSizeMapEntry",
       {0x02, 0x00, 0x00},
       built<TableRowColumnSizeMapEntry>([](TableRowColumnSizeMapEntry& e) {
         e.set_field1(nullptr);
         e.set_field2(0.0f);
       })},
      {"variable value fields 1 and 3", "VariableAnyValue", cat({{0x01, 0x01, 0x03}, kOne, {0x00}}),
       built<VariableAnyValue>([](VariableAnyValue& v) {
         v.set_field3(1.0f);
         v.set_field1(true);
       })},
      {"asset reference with only its key",
       "AssetRef",
       {0x01, 'k', 0x00, 0x00},
       built<AssetRef>([](AssetRef& a) { a.set_assetKey("k"); })},
      {"behaviours with only a marquee",
       "NodeBehaviors",
       {0x09, 0x00, 0x00},
       built<NodeBehaviors>(
           [](NodeBehaviors& b) { b.set_marqueeBehavior(std::make_shared<MarqueeBehavior>()); })},
      {"mention with two 64-bit values",
       "Mention",
       {0x06, 0x80, 0x80, 0x80, 0x80, 0x10, 0x07, 0x01, 0x00},
       built<Mention>([](Mention& m) {
         m.set_field6(1ull << 32);
         m.set_field7(1);
       })},
      {"vector data with an empty network",
       "VectorData",
       {0x04, 0x00, 0x00},
       built<VectorData>([](VectorData& v) { v.set_networkBlob(std::make_shared<std::vector<uint8_t>>()); })},
      {"timeline binding -1",
       "TimelineBindingData",
       {0x01, 0x01, 0x00},
       built<TimelineBindingData>([](TimelineBindingData& b) { b.set_field1(-1); })},
      {"playback state at -2^40 us",
       "TimelinePlaybackStateData",
       {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0x00},
       built<TimelinePlaybackStateData>(
           [](TimelinePlaybackStateData& d) { d.set_currentTimeUs(-(1ll << 40)); })},
      {"hyperlink field 3 from byte 5",
       "Hyperlink",
       {0x03, 0x05, 0x00},
       built<Hyperlink>([](Hyperlink& h) { h.set_field3(true); }),
       {0x03, 0x01, 0x00}},
  };
  for (const auto& e : examples) {
    const Bytes& canonical = e.canonical.empty() ? e.in : e.canonical;
    EXPECT_EQ(e.fromSetters, canonical) << e.what;
    kiwi::ByteBuffer bb(e.in.data(), e.in.size());
    RoundTrip r;
    ASSERT_TRUE(roundTrip(e.type, bb, nullptr, r)) << e.what << ": no definition " << e.type;
    EXPECT_TRUE(r.decoded) << e.what;
    EXPECT_EQ(r.decodeEnd, e.in.size()) << e.what;
    EXPECT_EQ(r.bytes, canonical) << e.what;
    EXPECT_TRUE(r.skipped && r.skipEnd == e.in.size()) << e.what;
  }
}

TEST(MessageExamplesTest, DecodesThatFail) {
  // Ids the peer alone knows fail without its schema; a value cut short fails with or without one.
  auto peer = peerSchema({{"Participant", 2, {{"extra", kiwi::BinarySchema::kTypeUint, 3}}},
                          {"TracingInfo", 2, {{"extra", kiwi::BinarySchema::kTypeUint, 2}}}});
  ASSERT_TRUE(peer);
  struct Case {
    const char* what;
    const char* type;
    Bytes in;
    bool withPeer;  // decodes, with the peer's schema, to a message with no field present
  } cases[] = {
      {"tracing info id 2", "TracingInfo", {0x02, 0x00, 0x00}, true},
      {"participant id 3", "Participant", {0x03, 0x05, 0x00}, true},
      {"colour stop whose colour ends after one float",
       "ColorStopVar",
       {0x01, 0x7F, 0x00, 0x00, 0x00},
       false},
      {"image hash of 3 with 2 bytes", "Image", {0x01, 0x03, 0xAA, 0xBB}, false},
  };
  for (const auto& c : cases) {
    for (const BinarySchema* schema : std::vector<const BinarySchema*>{nullptr, peer.get()}) {
      kiwi::ByteBuffer bb(c.in.data(), c.in.size());
      RoundTrip r;
      ASSERT_TRUE(roundTrip(c.type, bb, schema, r)) << c.what;
      bool expected = schema && c.withPeer;
      EXPECT_EQ(r.decoded, expected) << c.what;
      if (expected) {
        EXPECT_EQ(r.bytes, Bytes{0x00}) << c.what;
      }
    }
  }
  // A failed decode leaves the field it was reading absent.
  ColorStopVar stopVar;
  EXPECT_FALSE(decodeInto(stopVar, {0x01, 0x7F, 0x00, 0x00, 0x00}));
  EXPECT_EQ(stopVar.color(), nullptr);
  Image image;
  EXPECT_FALSE(decodeInto(image, {0x01, 0x03, 0xAA, 0xBB}));
  EXPECT_EQ(image.hash(), nullptr);
}

}  // namespace
}  // namespace Schema
