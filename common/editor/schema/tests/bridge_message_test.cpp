// Byte examples and codec rules of the bridge request, response and item messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "schema/tests/support/codec_test_helpers.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace Schema {
namespace {

std::shared_ptr<GUID> guid(uint32_t session, uint32_t local) {
  auto g = std::make_shared<GUID>();
  g->set_sessionNumber(session);
  g->set_localNumber(local);
  return g;
}

TEST(BridgeMessageTest, BridgeMessagesFollowTheDocumentMessagesInTheIndexList) {
  EXPECT_EQ(BinarySchema::kMessageCount, 584u);
  EXPECT_EQ(BridgeHeader::kMessageIndex, 264u);
  EXPECT_EQ(BridgeRequest::kMessageIndex, 266u);
  EXPECT_EQ(BridgeJsUtilRegister::kMessageIndex, 270u);
  EXPECT_EQ(LayerUpdateSnapshot::kMessageIndex, 472u);
  EXPECT_EQ(GuidelinesChangedEvent::kMessageIndex, 583u);
  EXPECT_STREQ(BinarySchema::kMessageNames[263], "SlideThemeData");
  EXPECT_STREQ(BinarySchema::kMessageNames[583], "GuidelinesChangedEvent");
}

TEST(BridgeMessageTest, ResponseExamples) {
  struct Case {
    const char* what;
    std::function<Bytes()> encode;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"node service update or remove", [] { return encoded(NodeServiceResponse()); }, {0x00}},
      {"select-area values without a table",
       [] {
         SelectAreaServiceResponse r;
         r.set_valueFields({});
         r.set_fieldSet1({});
         r.set_fieldSet2({});
         r.set_fieldSet3({});
         r.set_textList({});
         r.set_changes({});
         return encoded(r);
       },
       {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00}},
      {"text style assignment",
       [] {
         TextStyleServiceResponse r;
         r.set_setResult(std::make_shared<TextStyleIdSetterResponse>());
         return encoded(r);
       },
       {0x03, 0x00, 0x00}},
      {"collaboration: pending without a client",
       [] {
         CollabServiceResponse r;
         r.set_hasPendingChanges(true);
         return encoded(r);
       },
       {0x02, 0x01, 0x00}},
      {"collaboration: not synced without a client",
       [] {
         CollabServiceResponse r;
         r.set_isSynced(false);
         return encoded(r);
       },
       {0x03, 0x00, 0x00}},
      {"history tag query with an empty tag",
       [] {
         CollabStackServiceResponse r;
         r.set_tagState(0);
         return encoded(r);
       },
       {0x03, 0x00, 0x00}},
      {"default value of kind 11",
       [] {
         DefaultValueServiceResponse r;
         r.set_flag(false);
         return encoded(r);
       },
       {0x0B, 0x00, 0x00}},
      {"view without a view",
       [] {
         ViewServiceResponse r;
         r.set_hasView(false);
         return encoded(r);
       },
       {0x01, 0x00, 0x00}},
      {"library asset query that found nothing",
       [] {
         LibraryServiceResponse r;
         r.set_assetRefs(std::make_shared<AssetRefMap>());
         return encoded(r);
       },
       {0x03, 0x00, 0x00}},
      {"component properties with no lists",
       [] {
         ComponentPropertyServiceResponse r;
         r.set_propertyLists({});
         return encoded(r);
       },
       {0x02, 0x00, 0x00}},
      {"ready-for-development status without items",
       [] { return encoded(RDModeStatusServiceResponse()); },
       {0x00}},
      {"data cleaning of paint stop variables",
       [] {
         DataCleaningServiceResponse r;
         r.set_scannedCount(4);
         r.set_clearedCount(1);
         return encoded(r);
       },
       {0x03, 0x04, 0x04, 0x01, 0x00}},
      {"guideline report with the added indexes",
       [] {
         GuidelineServiceResponse r;
         r.set_indexes({0, -1});
         return encoded(r);
       },
       {0x02, 0x02, 0x00, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.encode(), c.expected);
  }
}

TEST(BridgeMessageTest, ItemExamples) {
  struct Case {
    const char* what;
    std::function<Bytes()> encode;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"variant value index -1 is zigzag 1",
       [] {
         VariantValueData v;
         v.set_valueIndex(-1);
         return encoded(v);
       },
       {0x01, 0x01, 0x00}},
      {"empty region analysis",
       [] {
         ContainerEmptyRegionAnalysis a;
         a.set_containerId("c");
         a.set_regions({});
         return encoded(a);
       },
       {0x01, 'c', 0x00, 0x02, 0x00, 0x00}},
      {"plugin document change",
       [] {
         PluginBaseDocumentChange d;
         d.set_id("1:2");
         return encoded(d);
       },
       {0x01, '1', ':', '2', 0x00, 0x00}},
      {"plugin style removal",
       [] {
         auto d = std::make_shared<PluginBaseDocumentChange>();
         d->set_id("1");
         PluginNodeChange c;
         c.set_kind(4);
         c.set_document(d);
         return encoded(c);
       },
       {0x01, 0x04, 0x02, 0x01, '1', 0x00, 0x00, 0x00}},
      {"plugin node removal without a current page",
       [] {
         PluginBaseNodeChange n;
         n.set_pageId("");
         n.set_removed(true);
         return encoded(n);
       },
       {0x01, 0x00, 0x02, 0x01, 0x00}},
      {"segment style with an empty fill list",
       [] {
         TextSegmentStyleValue v;
         v.set_fillPaints({});
         return encoded(v);
       },
       {0x0B, 0x00, 0x00}},
      {"segment style weight that cannot be determined",
       [] {
         TextSegmentStyleValue v;
         v.set_fontWeight(INT32_MIN);
         return encoded(v);
       },
       {0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
      {"development asset without nodes",
       [] {
         DevAsset a;
         a.set_nodeIds({});
         return encoded(a);
       },
       {0x04, 0x00, 0x00}},
      {"mode setting of one node",
       [] {
         ModeSetting m;
         m.set_resolvedModeMixed(false);
         m.set_explicitModeMixed(false);
         return encoded(m);
       },
       {0x04, 0x00, 0x05, 0x00, 0x00}},
      {"mode setting with a cleared explicit mode",
       [] {
         ModeSetting m;
         m.set_resolvedModeId(guid(1, 2));
         m.set_explicitModeId(nullptr);
         m.set_explicitModeMixed(true);
         return encoded(m);
       },
       {0x02, 0x01, 0x02, 0x05, 0x01, 0x00}},
      {"lyrx diagnostic without an element",
       [] {
         LyrxImportDiagnostic d;
         d.set_level("error");
         d.set_message(std::string("bad\0tail", 8));
         return encoded(d);
       },
       {0x01, 'e', 'r', 'r', 'o', 'r', 0x00, 0x02, 'b', 'a', 'd', 0x00, 0x00}},
      {"measure list of a performance hint",
       [] {
         PerfHintComplexity p;
         p.set_measureList({1, 2, 3, 4});
         p.set_measure12(5);
         return encoded(p);
       },
       {0x04, 0x04, 0x01, 0x02, 0x03, 0x04, 0x0C, 0x05, 0x00}},
      {"node ids from a field set",
       [] {
         NodeIds n;
         n.set_nodeId("0:1");
         n.set_values({3, 10001});
         return encoded(n);
       },
       {0x01, '0', ':', '1', 0x00, 0x02, 0x02, 0x03, 0x91, 0x4E, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.encode(), c.expected);
  }
}

TEST(BridgeMessageTest, SignedAndUnsignedFieldsKeepTheirValues) {
  // Guideline positions are zigzag, axes plain varints.
  auto remove = decoded<GuidelineRemoveItem>({0x02, 0x01, 0x00});
  EXPECT_EQ(*remove.index(), -1);
  auto add = decoded<GuidelineAddItem>({0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00});
  EXPECT_EQ(*add.axis(), 4294967295u);
  auto style = decoded<FontCatalogStyleItem>({0x01, 'B', 0x00, 0x02, 0x09, 0x03, 0x02, 0x00});
  EXPECT_EQ(*style.name(), "B");
  EXPECT_EQ(*style.weight(), -5);
  EXPECT_TRUE(*style.italic());  // any non-zero byte is true

  for (int64_t time : {int64_t(1) << 33, int64_t(-7), int64_t(0)}) {
    SCOPED_TRACE(time);
    KeyframeUpdate update;
    update.set_keyframeId(guid(3, 4));
    update.set_timeUs(time);
    auto back = decoded<KeyframeUpdate>(encoded(update));
    EXPECT_EQ(*back.timeUs(), time);
    EXPECT_EQ(back.keyframeId()->localNumber(), 4u);
    EXPECT_EQ(back.value(), nullptr);
  }
}

TEST(BridgeMessageTest, SelectAreaValues) {
  SelectAreaUnionValue none;
  EXPECT_EQ(encoded(none), Bytes{0x00});
  EXPECT_EQ(decoded<SelectAreaUnionValue>({0x00}).t_id(), nullptr);

  for (int32_t id : {-1, 0, 7}) {
    SCOPED_TRACE(id);
    SelectAreaUnionValue v;
    v.set_t_id(id);
    v.set_t_int(-id);
    auto back = decoded<SelectAreaUnionValue>(encoded(v));
    EXPECT_EQ(*back.t_id(), id);
    EXPECT_EQ(*back.t_int(), -id);
  }

  auto number = std::make_shared<Number>();
  number->set_value(0.0f);
  number->set_units(2);
  SelectAreaUnionValue n;
  n.set_t_Number(number);
  EXPECT_EQ(encoded(n), (Bytes{0x23, 0x00, 0x02, 0x00}));

  auto option = std::make_shared<StackSizeOption>();
  option->set_type(2);
  option->set_disabled(true);
  SelectAreaUnionValue o;
  o.set_t_StackSizeOption(option);
  o.set_t_StackSizeType(StackSizeType::HUG);
  EXPECT_EQ(encoded(o), (Bytes{0x21, 0x02, 0x22, 0x02, 0x01, 0x00}));
  auto back = decoded<SelectAreaUnionValue>({0x21, 0x02, 0x22, 0x02, 0x01, 0x00});
  EXPECT_EQ(back.t_StackSizeOption()->type(), 2u);
  EXPECT_TRUE(back.t_StackSizeOption()->disabled());
  EXPECT_EQ(*back.t_StackSizeType(), StackSizeType::HUG);

  // A change naming the property and carrying one list element at position 1.
  auto pair = std::make_shared<SelectAreaUnionValue>();
  pair->set_t_id(1);
  pair->set_t_float(0.0f);
  SelectAreaChange change;
  change.set_field("DASH_PATTERN");
  change.set_valueShape(2);
  change.set_pair(pair);
  Bytes bytes{0x01};
  for (char ch : std::string("DASH_PATTERN")) bytes.push_back(uint8_t(ch));
  bytes.insert(bytes.end(), {0x00, 0x03, 0x02, 0x06, 0x03, 0x00, 0x1E, 0x02, 0x00, 0x00});
  EXPECT_EQ(encoded(change), bytes);
  auto changeBack = decoded<SelectAreaChange>(bytes);
  EXPECT_EQ(*changeBack.pair()->t_id(), 1);
  EXPECT_EQ(changeBack.value(), nullptr);

  auto nudge = decoded<SelectAreaEvent>({0x01, 0x03, 0x02, 0x7F, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(*nudge.type(), 3u);
  EXPECT_EQ(*nudge.distance(), 1.0f);
}

TEST(BridgeMessageTest, EnumValuesAreKeptAsRead) {
  // 42 names no method; it is stored and written back unchanged.
  auto request = decoded<NodeServiceRequest>({0x01, 0x2A, 0x05, 0x03, 0x00});
  EXPECT_EQ(uint32_t(*request.method()), 42u);
  EXPECT_EQ(*request.nodeType(), NodeType(3));
  EXPECT_EQ(encoded(request), (Bytes{0x01, 0x2A, 0x05, 0x03, 0x00}));
  auto known = decoded<NodeChildrenServiceRequest>({0x01, 0x05, 0x09, 0x07, 0x00});
  EXPECT_EQ(*known.method(), NodeChildrenServiceMethod::Reorder);
  EXPECT_EQ(*known.orderMode(), 7u);
}

TEST(BridgeMessageTest, RequestsDecodeTheirSubMessages) {
  // A text-style request with a getter sub-request: properties [0, 3], start 2, node "1:5".
  Bytes bytes{0x01, 0x00, 0x02, 0x01, 0x02, 0x00, 0x03, 0x02, 0x04, 0x04, '1', ':', '5', 0x00, 0x00, 0x00};
  auto request = decoded<TextStyleServiceRequest>(bytes);
  EXPECT_EQ(*request.method(), TextStyleServiceMethod::GetSegmentStyles);
  auto getter = request.segmentStyleGetter();
  ASSERT_NE(getter, nullptr);
  EXPECT_EQ(*getter->properties(), (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(*getter->start(), 2);
  EXPECT_EQ(getter->end(), nullptr);
  EXPECT_EQ(*getter->nodeId(), "1:5");
  EXPECT_EQ(request.textStyleIdSetter(), nullptr);

  // A viewport request with only the zoom, then one with the window and its insets.
  auto zoomOnly = decoded<ViewportServiceRequest>({0x01, 0x01, 0x03, 0x7F, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(*zoomOnly.zoom(), 1.0f);
  EXPECT_EQ(zoomOnly.center(), nullptr);
  EXPECT_EQ(zoomOnly.window(), nullptr);
  auto withWindow =
      decoded<ViewportServiceRequest>({0x04, 0x01, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00});
  ASSERT_NE(withWindow.window(), nullptr);
  EXPECT_EQ(withWindow.window()->size()->x(), 1.0f);
  EXPECT_EQ(withWindow.window()->insetLeft(), nullptr);
  EXPECT_EQ(*withWindow.window()->insetBottom(), 0.0f);

  // A library request naming an asset, and the guideline request with two items.
  auto library =
      decoded<LibraryServiceRequest>({0x01, 0x06, 0x02, 0x01, 'k', 0x00, 0x02, 'v', 0x00, 0x00, 0x00});
  EXPECT_EQ(*library.asset()->key(), "k");
  EXPECT_EQ(*library.asset()->version(), "v");
  EXPECT_EQ(library.asset()->nodeId(), nullptr);
  auto guides = decoded<GuidelineServiceRequest>(
      {0x01, 0x03, 0x04, 0x02, 0x01, 'a', 0x00, 0x02, 0x01, 0x00, 0x02, 0x03, 0x00, 0x00});
  ASSERT_EQ(guides.removeItems()->size(), 2u);
  EXPECT_EQ(*(*guides.removeItems())[0]->index(), -1);
  EXPECT_EQ((*guides.removeItems())[1]->nodeId(), nullptr);
  EXPECT_EQ(*(*guides.removeItems())[1]->index(), -2);
}

TEST(BridgeMessageTest, CopiesAreIndependent) {
  CollabServiceRequest request;
  request.set_method(CollabServiceMethod(2));
  request.set_versionHandles({4, 5, 6});
  CollabServiceRequest copy(request);
  EXPECT_EQ(encoded(copy), encoded(request));
  copy.set_versionHandles({7});
  copy.set_schemaHandle(1);
  EXPECT_EQ(*request.versionHandles(), (std::vector<uint32_t>{4, 5, 6}));
  EXPECT_EQ(request.schemaHandle(), nullptr);

  auto value = std::make_shared<ComponentPropValue>();
  ComponentProperty property;
  property.set_propDefId("1:9");
  property.set_type(1);
  property.set_value(value);
  ComponentProperty deep(property);
  ASSERT_NE(deep.value(), nullptr);
  EXPECT_NE(deep.value(), value);
  EXPECT_EQ(encoded(deep), encoded(property));
  deep.set_type(3);
  EXPECT_EQ(*property.type(), 1u);
  ComponentProperty unset;
  unset.set_name("n");
  EXPECT_EQ(ComponentProperty(unset).value(), nullptr);
}

template <class T>
concept Interns = requires(T& value, const InternFn& fn) {
  value.internReferences(fn);
};

TEST(BridgeMessageTest, BridgeValuesHaveNoPoolSlots) {
  // Bridge messages and structs never enter the entity pools; document types still do.
  static_assert(!Interns<BridgeHeader> && !Interns<BridgeResult> && !Interns<SelectAreaChange>);
  static_assert(!Interns<LogAttribute> && !Interns<SelectAreaUnionValue>);
  static_assert(Interns<Glyph> && Interns<FontName>);
  // A block-layout bridge message still copies its value block on write.
  BridgeHeader header;
  header.set_contextType(3);
  header.set_contextValue("abc");
  BridgeHeader copy(header);
  copy.set_contextType(4);
  EXPECT_EQ(*header.contextType(), 3u);
  EXPECT_EQ(encoded(header), (Bytes{0x01, 0x03, 0x02, 'a', 'b', 'c', 0x00, 0x00}));
}

TEST(BridgeMessageTest, NullNodeChangeElementFailsTheEncode) {
  MemoryPools pools;
  ConvertSelectionServiceResponse r;
  r.set_nodes({std::make_shared<NodeChange>(), nullptr});
  kiwi::ByteBuffer bb;
  EXPECT_FALSE(r.encode(bb));
  BridgeResponse envelope;
  envelope.set_convertSelectionService(std::make_shared<ConvertSelectionServiceResponse>(r));
  encoded(envelope, false);
}

}  // namespace
}  // namespace Schema
