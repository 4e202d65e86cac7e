// The bridge envelopes: the API request and response, the short- and long-lived callbacks and
// the JavaScript utility invocation and callback, checked byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "schema/tests/support/codec_test_helpers.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace Schema {
namespace {

std::shared_ptr<BridgeResult> result(uint32_t code) {
  auto r = std::make_shared<BridgeResult>();
  r->set_code(code);
  return r;
}

// A peer whose BridgeRequest knows slot 12 and a uint field 88 that this schema lacks.
std::unique_ptr<BinarySchema> newerPeer() {
  return peerSchema(
      {{"GetRootNodeRequest", 2, {}},
       {"BridgeRequest", 2, {{"getRootNode", 0, 12}, {"newerApi", kiwi::BinarySchema::kTypeUint, 88}}}});
}

TEST(BridgeEnvelopeTest, ResponseOfAServiceThatReturnedNoResult) {
  BridgeResponse response;
  response.set_result(result(0));
  response.set_exportImage(std::make_shared<ExportImageResponse>());
  EXPECT_EQ(encoded(response), (Bytes{0x01, 0x01, 0x00, 0x00, 0x0E, 0x00, 0x00}));
}

TEST(BridgeEnvelopeTest, RefusedCallCarriesCodeOneAndAnEmptySlot) {
  auto refused = result(1);
  refused->set_message("API nodeService blocked: tree not ready");
  BridgeResponse response;
  response.set_result(refused);
  response.set_nodeService(std::make_shared<NodeServiceResponse>());
  Bytes expected{0x01, 0x01, 0x01, 0x02};
  appendText(expected, "API nodeService blocked: tree not ready");
  expected.insert(expected.end(), {0x00, 0x02, 0x00, 0x00});
  EXPECT_EQ(encoded(response), expected);
}

TEST(BridgeEnvelopeTest, NothingSetIsOneZeroByte) {
  EXPECT_EQ(encoded(BridgeResponse()), Bytes{0x00});
  EXPECT_EQ(encoded(BridgeShortLivedCallback()), Bytes{0x00});
  EXPECT_EQ(encoded(BridgeLongLivedCallback()), Bytes{0x00});
  EXPECT_EQ(encoded(BridgeJsUtilInvoke()), Bytes{0x00});
}

TEST(BridgeEnvelopeTest, HeaderAndEmptyRootNodeRequest) {
  BridgeRequest request;
  ASSERT_TRUE(decodeInto(request, {0x01, 0x01, 0x03, 0x02, 0x61, 0x62, 0x63, 0x00, 0x00, 0x0C, 0x00, 0x00}));
  ASSERT_NE(request.header(), nullptr);
  ASSERT_NE(request.header()->contextType(), nullptr);
  EXPECT_EQ(*request.header()->contextType(), 3u);
  ASSERT_NE(request.header()->contextValue(), nullptr);
  EXPECT_EQ(*request.header()->contextValue(), "abc");
  EXPECT_NE(request.getRootNode(), nullptr);
  EXPECT_EQ(request.nodeService(), nullptr);
}

TEST(BridgeEnvelopeTest, EmptyInputFailsWhileOneZeroByteSucceeds) {
  BridgeRequest none;
  EXPECT_FALSE(decodeInto(none, {}));
  EXPECT_EQ(none.header(), nullptr);
  EXPECT_EQ(none.getRootNode(), nullptr);
  BridgeRequest zero;
  EXPECT_TRUE(decodeInto(zero, {0x00}));
  EXPECT_EQ(zero.header(), nullptr);
  EXPECT_EQ(zero.getRootNode(), nullptr);
}

TEST(BridgeEnvelopeTest, UnknownFieldStopsTheDecodeWithoutAPeerSchema) {
  // The slot before the unknown id 88 (0x58) is kept; a slot after it is never reached.
  BridgeRequest slotFirst;
  EXPECT_FALSE(decodeInto(slotFirst, {0x0C, 0x00, 0x58, 0x05, 0x00}));
  EXPECT_NE(slotFirst.getRootNode(), nullptr);
  BridgeRequest unknownFirst;
  EXPECT_FALSE(decodeInto(unknownFirst, {0x58, 0x05, 0x0C, 0x00, 0x00}));
  EXPECT_EQ(unknownFirst.getRootNode(), nullptr);

  // A newer peer's schema knows field 88: it is skipped and the slot after it decodes.
  auto peer = newerPeer();
  BridgeRequest withPeer;
  EXPECT_TRUE(decodeInto(withPeer, {0x58, 0x05, 0x0C, 0x00, 0x00}, peer.get()));
  EXPECT_NE(withPeer.getRootNode(), nullptr);
  // The peer does not describe NodeServiceRequest, so an unknown id inside it still fails.
  BridgeRequest nested;
  EXPECT_FALSE(decodeInto(nested, {0x02, 0x63, 0x01, 0x00, 0x00}, peer.get()));

  // The named skip operations of decoded bridge messages.
  const Bytes value{0x05};
  kiwi::ByteBuffer known(value.data(), value.size());
  EXPECT_TRUE(peer->skipBridgeRequestField(known, 88));
  EXPECT_EQ(known.readIndex(), 1u);
  kiwi::ByteBuffer unknownId(value.data(), value.size());
  EXPECT_FALSE(peer->skipBridgeRequestField(unknownId, 87));
  kiwi::ByteBuffer noDefinition(value.data(), value.size());
  EXPECT_FALSE(peer->skipBridgeHeaderField(noDefinition, 1));
}

TEST(BridgeEnvelopeTest, SameSlotTwiceKeepsTheSecondMessage) {
  Bytes bytes{0x02, 0x03};
  appendText(bytes, "1:2");
  bytes.insert(bytes.end(), {0x00, 0x02, 0x03});
  appendText(bytes, "3:4");
  bytes.insert(bytes.end(), {0x00, 0x00});
  BridgeRequest request;
  ASSERT_TRUE(decodeInto(request, bytes));
  ASSERT_NE(request.nodeService(), nullptr);
  ASSERT_NE(request.nodeService()->nodeId(), nullptr);
  EXPECT_EQ(*request.nodeService()->nodeId(), "3:4");
}

TEST(BridgeEnvelopeTest, SlotThatFailsInsideItsMessage) {
  // Never decoded before: the slot stays absent.
  Bytes cut{0x02, 0x03, '1', ':'};
  BridgeRequest first;
  EXPECT_FALSE(decodeInto(first, cut));
  EXPECT_EQ(first.nodeService(), nullptr);

  // Decoded once before: the presence bit stays and the slot holds the new, partial message.
  Bytes again{0x02, 0x03};
  appendText(again, "1:2");
  again.insert(again.end(), {0x00, 0x02, 0x03, '5'});
  BridgeRequest second;
  EXPECT_FALSE(decodeInto(second, again));
  ASSERT_NE(second.nodeService(), nullptr);
  EXPECT_EQ(second.nodeService()->nodeId(), nullptr);
}

TEST(BridgeEnvelopeTest, SlotsWithoutAnApiStillRoundTrip) {
  BridgeRequest request;
  auto thumbnail = std::make_shared<GetThumbnailRequest>();
  thumbnail->set_valueA(1);
  request.set_getThumbnail(thumbnail);
  request.set_voidSlot51(std::make_shared<BridgeVoid>());
  auto rdMode = std::make_shared<RDModeStatusServiceRequest>();
  rdMode->set_flag(true);
  request.set_rdModeStatusService(rdMode);
  request.set_designSystemService(std::make_shared<DesignSystemServiceRequest>());
  request.set_voidSlot81(std::make_shared<BridgeVoid>());
  const Bytes expected{0x0D, 0x01, 0x01, 0x00, 0x33, 0x00, 0x41, 0x07,
                       0x01, 0x00, 0x50, 0x00, 0x51, 0x00, 0x00};
  EXPECT_EQ(encoded(request), expected);

  BridgeRequest back;
  ASSERT_TRUE(decodeInto(back, expected));
  EXPECT_NE(back.getThumbnail(), nullptr);
  EXPECT_NE(back.voidSlot51(), nullptr);
  EXPECT_NE(back.rdModeStatusService(), nullptr);
  EXPECT_NE(back.designSystemService(), nullptr);
  EXPECT_NE(back.voidSlot81(), nullptr);
  EXPECT_EQ(encoded(back), expected);
}

TEST(BridgeEnvelopeTest, FailingNestedEncoderTakesBackTheResponse) {
  MemoryPools pools;
  auto node = std::make_shared<NodeChange>();
  node->set_effects({nullptr});
  auto nodeResponse = std::make_shared<NodeServiceResponse>();
  nodeResponse->set_node(node);
  BridgeResponse response;
  response.set_result(result(0));
  response.set_nodeService(nodeResponse);
  response.set_exportImage(std::make_shared<ExportImageResponse>());
  kiwi::ByteBuffer bb;
  bb.writeByte(0x2A);
  EXPECT_FALSE(response.encode(bb));
  // Nothing of the response stays: not the result, the slot, nor the node's field.
  EXPECT_EQ(Bytes(bb.data(), bb.data() + bb.size()), Bytes{0x2A});
}

TEST(BridgeEnvelopeTest, ShortLivedCallbacks) {
  BridgeShortLivedCallback idOnly;
  idOnly.set_callbackId(7);
  EXPECT_EQ(encoded(idOnly), (Bytes{0x01, 0x07, 0x00}));

  BridgeShortLivedCallback fontLoad;
  fontLoad.set_callbackId(5);
  auto loader = std::make_shared<TextFontLoaderCallback>();
  loader->set_success(false);
  fontLoad.set_fontLoader(loader);
  EXPECT_EQ(encoded(fontLoad), (Bytes{0x01, 0x05, 0x06, 0x02, 0x00, 0x00, 0x00}));

  // A present payload field holding no object is left out.
  BridgeShortLivedCallback emptyPayload;
  emptyPayload.set_callbackId(1);
  emptyPayload.set_exportData(nullptr);
  EXPECT_EQ(encoded(emptyPayload), (Bytes{0x01, 0x01, 0x00}));

  BridgeShortLivedCallback exportDone;
  exportDone.set_callbackId(2);
  auto item = std::make_shared<ExportDataItem>();
  item->set_dataHandle(9);
  auto size = std::make_shared<Vector>();
  size->set_x(1.0f);
  size->set_y(0.0f);
  item->set_size(size);
  item->set_format("png");
  auto data = std::make_shared<ExportDataCallback>();
  data->set_items({item});
  exportDone.set_exportData(data);
  EXPECT_EQ(encoded(exportDone), (Bytes{0x01, 0x02, 0x04, 0x01, 0x01, 0x01, 0x09, 0x02, 0x7F, 0x00, 0x00,
                                        0x00, 0x00, 0x03, 'p',  'n',  'g',  0x00, 0x00, 0x00, 0x00}));
}

TEST(BridgeEnvelopeTest, LongLivedEvents) {
  struct Case {
    const char* what;
    BridgeLongLivedCallback event;
    Bytes expected;
  };
  std::vector<Case> cases;
  {
    Case c{"empty event: code 30, field 24", {}, {0x01, 0x1E, 0x18, 0x00, 0x00}};
    c.event.set_eventCode(30);
    c.event.set_sharedStyleChanged(std::make_shared<SharedStyleChangedEvent>());
    cases.push_back(c);
  }
  {
    Case c{
        "collaboration message: code 0 written", {}, {0x01, 0x00, 0x0A, 0x01, 0x09, 0x05, 0x02, 0x00, 0x00}};
    auto send = std::make_shared<CollabMessageSendEvent>();
    send->set_dataHandle(9);
    send->set_messageKind(2);
    c.event.set_eventCode(0);
    c.event.set_collabMessageSend(send);
    cases.push_back(c);
  }
  {
    Case c{"render-style editing began: field 36", {}, {0x01, 0xB7, 0x02, 0x24, 0x01, 0x01, 0x00, 0x00}};
    auto editing = std::make_shared<EditingModeChangedEvent>();
    editing->set_value(true);
    c.event.set_eventCode(311);
    c.event.set_editState311(editing);
    cases.push_back(c);
  }
  {
    Case c{
        "rule group: field 41", {}, {0x01, 0xD4, 0x02, 0x29, 0x01, 0x02, 0x02, 0x01, 'a', 0x00, 0x00, 0x00}};
    auto group = std::make_shared<RenderStylePanelChangedEvent>();
    group->set_kind(2);
    group->set_nodeIds({"a"});
    c.event.set_eventCode(340);
    c.event.set_nodeGroup340(group);
    cases.push_back(c);
  }
  {
    Case c{"plugin selection change", {}, {0x01, 0x84, 0x07, 0x2F, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00}};
    auto plugin = std::make_shared<PluginEvent>();
    plugin->set_kind(0);
    plugin->set_selectionChange(std::make_shared<BridgeVoid>());
    c.event.set_eventCode(900);
    c.event.set_plugin(plugin);
    cases.push_back(c);
  }
  {
    Case c{"log line without attributes", {}, {}};
    auto log = std::make_shared<LogSendEvent>();
    log->set_level(2);
    log->set_message("hi");
    log->set_attributes({});
    c.event.set_eventCode(660);
    c.event.set_logSend(log);
    c.expected = {0x01, 0x94, 0x05, 0x22, 0x01, 0x02, 0x03, 'h', 'i', 0x00, 0x04, 0x00, 0x00, 0x00};
    cases.push_back(c);
  }
  {
    Case c{"log line with one attribute", {}, {}};
    auto attribute = std::make_shared<LogAttribute>();
    attribute->set_kind(5);
    attribute->set_value("v");
    auto log = std::make_shared<LogSendEvent>();
    log->set_level(1);
    log->set_tag("t");
    log->set_message("m");
    log->set_attributes({attribute});
    c.event.set_logSend(log);
    c.expected = {0x22, 0x01, 0x01, 0x02, 't', 0x00, 0x03, 'm',
                  0x00, 0x04, 0x01, 0x05, 'v', 0x00, 0x00, 0x00};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encoded(c.event), c.expected);
  }
}

TEST(BridgeEnvelopeTest, JsUtilInvocations) {
  BridgeJsUtilInvoke notify;
  notify.set_notifyAiOperationFlowChanged(std::make_shared<NotifyAiOperationFlowChangedInvoke>());
  EXPECT_EQ(encoded(notify), (Bytes{0x06, 0x00, 0x00}));

  auto complete = std::make_shared<CompleteApplyOfflineDatasInvoke>();
  complete->set_epoch(3);
  complete->set_shouldDelete(false);
  BridgeJsUtilInvoke completeInvoke;
  completeInvoke.set_completeApplyOfflineDatas(complete);
  EXPECT_EQ(encoded(completeInvoke), (Bytes{0x05, 0x01, 0x03, 0x02, 0x00, 0x00, 0x00}));

  auto metrics = std::make_shared<ReportMetricsInvoke>();
  metrics->set_metrics({});
  BridgeJsUtilInvoke metricsInvoke;
  metricsInvoke.set_reportMetrics(metrics);
  EXPECT_EQ(encoded(metricsInvoke), (Bytes{0x04, 0x01, 0x00, 0x00, 0x00}));

  auto request = std::make_shared<TokenzierRequestData>();
  request->set_kind(4);
  request->set_text("ab");
  auto tokenize = std::make_shared<WordTokenizerInvoke>();
  tokenize->set_request(request);
  BridgeJsUtilInvoke tokenizeInvoke;
  tokenizeInvoke.set_wordTokenizer(tokenize);
  EXPECT_EQ(encoded(tokenizeInvoke), (Bytes{0x03, 0x01, 0x01, 0x04, 0x02, 'a', 'b', 0x00, 0x00, 0x00, 0x00}));
}

TEST(BridgeEnvelopeTest, JsUtilCallbacks) {
  BridgeJsUtilCallback none;
  EXPECT_TRUE(decodeInto(none, {0x00}));
  EXPECT_EQ(none.saveOfflineData(), nullptr);
  EXPECT_EQ(none.applyOfflineDatas(), nullptr);

  BridgeJsUtilCallback saved;
  EXPECT_TRUE(decodeInto(saved, {0x01, 0x00, 0x00}));
  EXPECT_NE(saved.saveOfflineData(), nullptr);
  EXPECT_EQ(saved.wordTokenizer(), nullptr);
  EXPECT_EQ(saved.notifyAiOperationFlowChanged(), nullptr);

  BridgeJsUtilCallback bad;
  EXPECT_FALSE(decodeInto(bad, {0x01, 0x07, 0x00, 0x00}));
  EXPECT_EQ(bad.saveOfflineData(), nullptr);

  // Field 2: one batch with two nodes and their buffer handles, then the epoch.
  Bytes apply{0x02, 0x01, 0x01, 0x01, 0x07, 0x02, 0x02, 0x03, 0x02};
  appendText(apply, "1:2");
  appendText(apply, "1:3");
  apply.insert(apply.end(), {0x04, 0x02, 0x0A, 0x0B, 0x00, 0x02, 0x09, 0x00, 0x00});
  BridgeJsUtilCallback applied;
  ASSERT_TRUE(decodeInto(applied, apply));
  auto answer = applied.applyOfflineDatas();
  ASSERT_NE(answer, nullptr);
  ASSERT_NE(answer->epoch(), nullptr);
  EXPECT_EQ(*answer->epoch(), 9u);
  ASSERT_NE(answer->offlineDatas(), nullptr);
  ASSERT_EQ(answer->offlineDatas()->size(), 1u);
  const auto& batch = answer->offlineDatas()->front();
  EXPECT_EQ(*batch->sessionId(), 7u);
  EXPECT_EQ(*batch->savedAt(), 1);
  EXPECT_EQ(*batch->nodeIds(), (std::vector<std::string>{"1:2", "1:3"}));
  EXPECT_EQ(*batch->datas(), (std::vector<uint32_t>{10, 11}));
  // The engine writes the same batch back out inside the save invocation.
  auto save = std::make_shared<SaveOfflineDataInvoke>();
  save->set_offlineData(batch);
  BridgeJsUtilInvoke saveInvoke;
  saveInvoke.set_saveOfflineData(save);
  Bytes expected{0x01, 0x01};
  expected.insert(expected.end(), apply.begin() + 3, apply.end() - 4);
  expected.insert(expected.end(), {0x00, 0x00});
  EXPECT_EQ(encoded(saveInvoke), expected);

  Bytes words{0x03, 0x01, 0x01, 0x05, 0x02, 0x02, 0x01};
  appendText(words, "ab");
  words.insert(words.end(), {0x02, 0x00, 0x00, 0x01});
  appendText(words, "cd");
  words.insert(words.end(), {0x02, 0x03, 0x00, 0x00, 0x00});
  words.push_back(0x00);
  BridgeJsUtilCallback tokenized;
  ASSERT_TRUE(decodeInto(tokenized, words));
  auto response = tokenized.wordTokenizer()->response();
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(*response->sequence(), 5u);
  ASSERT_EQ(response->words()->size(), 2u);
  EXPECT_EQ(*(*response->words())[1]->text(), "cd");
  EXPECT_EQ(*(*response->words())[1]->start(), 3u);
}

}  // namespace
}  // namespace Schema
