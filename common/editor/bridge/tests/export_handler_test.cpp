#include "bridge/src/api/handlers/export_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "behavior/src/export/export_listeners.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/utils.h"
#include "foundation/src/resource/resource_collection.h"
#include "kiwi/src/byte_buffer.h"
#include "textcore/src/font_resource.h"

namespace bridge {
namespace {

// What the page received: each short-lived callback decoded, its buffers read and freed.
struct Received {
  uint32_t callbackId = 0;
  std::vector<std::string> itemBytes;
  bool hasExportData = false;
  std::string fontKey;
  bool fontSuccess = false;
  bool hasFont = false;
};
std::vector<Received>* gReceived = nullptr;

void pageCallback(BridgeEvent kind, uint32_t handle) {
  ASSERT_EQ(kind, BridgeEvent::AsyncResult);
  std::vector<uint8_t> bytes = takeApiBuffer(handle);
  Schema::BridgeShortLivedCallback envelope;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  ASSERT_TRUE(envelope.decode(bb, nullptr));
  Received r;
  r.callbackId = envelope.callbackId() ? *envelope.callbackId() : 0;
  if (auto data = envelope.exportData()) {
    r.hasExportData = true;
    if (const auto* items = data->items()) {
      for (const auto& item : *items) {
        std::vector<uint8_t> block = takeApiBuffer(*item->dataHandle());
        r.itemBytes.emplace_back(block.begin(), block.end());
      }
    }
  }
  if (auto font = envelope.fontLoader()) {
    r.hasFont = true;
    r.fontKey = font->fontKey() ? *font->fontKey() : "";
    r.fontSuccess = font->success() && *font->success();
  }
  gReceived->push_back(std::move(r));
}

behavior::DataExportItems itemsOf(std::initializer_list<const char*> texts) {
  behavior::DataExportItems items;
  for (const char* text : texts) {
    auto item = std::make_shared<behavior::DataExportItem>();
    item->assign(text, std::strlen(text));
    items.push_back(item);
  }
  return items;
}

// An exporter that answers with the lists it is given, keeps the callback for later answers and
// records what it was asked.
struct RecordingExporter : behavior::ExportListener {
  std::vector<behavior::DataExportItems> answers;
  behavior::ExportCallback saved;
  behavior::ExportImageRequests lastRequests;
  behavior::DocumentExportSettings lastSettings;
  int calls = 0;
  bool throwAfterAnswering = false;

  void answer(const behavior::ExportCallback& callback) {
    ++calls;
    saved = callback;
    for (const auto& list : answers) callback(list);
    if (throwAfterAnswering) throw std::runtime_error("exporter failed");
  }
  void exportImages(const behavior::ExportImageRequests& requests, const behavior::ExportImageOptions&,
                    const behavior::ExportCallback& callback) override {
    lastRequests = requests;
    answer(callback);
  }
  void exportDocuments(const behavior::DocumentExportSettings& settings,
                       const behavior::ExportCallback& callback) override {
    lastSettings = settings;
    answer(callback);
  }
};

class ExportHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReceived = &received_;
    adapter_->eventRegistry()->setCallback(&pageCallback);
    holder_->exportListeners = std::make_shared<behavior::ExportListenerList>();
    holder_->exportListeners->addListener(exporter_);
    holder_->fontAdapter = fonts_;
    adapter_->set(39, holder_);
    adapter_->set(26, resources_);
  }
  void TearDown() override {
    adapter_->eventRegistry()->clearCallback();
    adapter_->set(39, nullptr);
    adapter_->set(26, nullptr);
    gReceived = nullptr;
  }

  std::shared_ptr<Schema::ExportImageRequest> imageRequest(std::optional<uint32_t> id) {
    auto request = std::make_shared<Schema::ExportImageRequest>();
    if (id) request->set_requestId(*id);
    return request;
  }

  std::shared_ptr<BridgeAdapter> adapter_ = BridgeAdapter::instance();
  std::shared_ptr<behavior::ExportResourceHolder> holder_ =
      std::make_shared<behavior::ExportResourceHolder>();
  std::shared_ptr<RecordingExporter> exporter_ = std::make_shared<RecordingExporter>();
  std::shared_ptr<textcore::FontResourceAdapter> fonts_ = std::make_shared<textcore::FontResourceAdapter>();
  std::shared_ptr<foundation::ResourceCollection> resources_ =
      std::make_shared<foundation::ResourceCollection>();
  std::shared_ptr<HandlerContext> context_ = std::make_shared<HandlerContext>();
  std::vector<Received> received_;
};

TEST_F(ExportHandlerTest, SynchronousResultsFollowTheCallInOrderAndLaterOnesGoAtOnce) {
  exporter_->answers = {itemsOf({"a"}), itemsOf({"b", "c"})};
  auto request = imageRequest(77);
  auto entry = [](const std::string& id) {
    auto e = std::make_shared<Schema::ExportImageSettings>();
    e->set_nodeId(id);
    e->set_settings(std::make_shared<Schema::ExportSettings>());
    return e;
  };
  request->set_settings({entry("1:2"), entry("1:3"), entry("1:2")});
  auto response = std::make_shared<Schema::ExportImageResponse>();
  EXPECT_EQ(exportImage(request, response, context_), nullptr);

  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[0].callbackId, 77u);
  EXPECT_EQ(received_[0].itemBytes, std::vector<std::string>{"a"});
  EXPECT_EQ(received_[1].itemBytes, (std::vector<std::string>{"b", "c"}));
  // Two entries of one node reach the exporter as one entry with both settings.
  ASSERT_EQ(exporter_->lastRequests.size(), 2u);
  EXPECT_EQ(exporter_->lastRequests["1:2"].size(), 2u);

  exporter_->saved(itemsOf({"late"}));
  ASSERT_EQ(received_.size(), 3u);
  EXPECT_EQ(received_[2].itemBytes, std::vector<std::string>{"late"});
  EXPECT_EQ(adapter_->bufferTable()->count(), 0u);
}

TEST_F(ExportHandlerTest, WithoutCallbackIdNothingIsExportedAndWithoutExportersThePageGetsAnEmptyList) {
  auto response = std::make_shared<Schema::ExportImageResponse>();
  exportImage(imageRequest(std::nullopt), response, context_);
  EXPECT_EQ(exporter_->calls, 0);
  EXPECT_TRUE(received_.empty());

  holder_->exportListeners = nullptr;
  exportImage(imageRequest(5), response, context_);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].callbackId, 5u);
  EXPECT_TRUE(received_[0].hasExportData);
  EXPECT_TRUE(received_[0].itemBytes.empty());
}

TEST_F(ExportHandlerTest, ResultsQueuedBeforeAnExporterThrewStillReachThePage) {
  exporter_->answers = {itemsOf({"kept"})};
  exporter_->throwAfterAnswering = true;
  auto response = std::make_shared<Schema::ExportImageResponse>();
  EXPECT_THROW(exportImage(imageRequest(9), response, context_), std::runtime_error);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].itemBytes, std::vector<std::string>{"kept"});
  // The delivery no longer defers: a later answer goes out at once.
  exporter_->saved(itemsOf({"after"}));
  EXPECT_EQ(received_.size(), 2u);
}

TEST_F(ExportHandlerTest, DocumentSettingsKeepKnownValuesAndDefaultsForUnknownOnes) {
  struct Case {
    const char* name;
    std::optional<uint32_t> type, custom, sortBy, quality, layoutMode;
    std::optional<uint8_t> wantType, wantCustom;
    uint8_t wantSortBy, wantQuality, wantLayoutMode;
    bool wantValues;
  };
  const Case cases[] = {
      {"unknown type", 9, {}, {}, {}, {}, {}, {}, 0, 1, 0, false},
      {"type wins over custom", 3, 1, {}, {}, {}, 3, {}, 0, 1, 0, false},
      {"custom without type", {}, 2, 2, 0, 1, {}, 2, 2, 0, 1, true},
      {"unknown custom, sort, quality, layout", {}, 4, 3, 3, 2, {}, {}, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = std::make_shared<Schema::ExportDocumentRequest>();
    request->set_requestId(1);
    if (c.type) request->set_type(*c.type);
    if (c.custom) request->set_customDocumentType(*c.custom);
    if (c.sortBy) request->set_sortBy(*c.sortBy);
    if (c.quality) request->set_quality(*c.quality);
    if (c.layoutMode) request->set_layoutMode(*c.layoutMode);
    request->set_values({4, 5});
    request->set_nodeIds({"1:1"});
    auto response = std::make_shared<Schema::ExportDocumentResponse>();
    exportDocument(request, response, context_);
    const auto& s = exporter_->lastSettings;
    EXPECT_EQ(s.type, c.wantType);
    EXPECT_EQ(s.customDocumentType, c.wantCustom);
    EXPECT_EQ(s.sortBy, c.wantSortBy);
    EXPECT_EQ(s.quality, c.wantQuality);
    EXPECT_EQ(s.layoutMode, c.wantLayoutMode);
    EXPECT_EQ(s.values.empty(), !c.wantValues);
    EXPECT_EQ(s.nodeIds, std::vector<std::string>{"1:1"});
  }
}

// A font loader of kind 1 that holds the callbacks until the test reports the font.
struct FontLoads : foundation::ResourceSubManager {
  std::map<std::string, std::vector<foundation::ResourceCallback>> callbacks;
  bool onLoadSuccess(const std::string& name, uint32_t, const uint8_t*, uint64_t) override {
    auto list = std::move(callbacks[name]);
    for (auto& callback : list) callback();
    return true;
  }
  void onLoadFailure(const std::string&) override {}
  void onResourceMissing(const std::string&) override {}
  void registerLoaderCallback(const std::string& name, foundation::ResourceCallback callback) override {
    callbacks[name].push_back(std::move(callback));
  }
  void registerBufferCallback(const std::string&, foundation::ResourceCallback) override {}
};

TEST_F(ExportHandlerTest, FontLoaderAnswersKnownFontsAtOnceAndNewOnesWhenLoaded) {
  auto loads = std::make_shared<FontLoads>();
  resources_->setSubManager(1, loads);
  std::vector<std::string> requested;
  fonts_->setLoader([&](const std::string& key, const std::shared_ptr<textcore::FontResource>&) {
    requested.push_back(key);
  });
  auto known = std::make_shared<textcore::FontResource>("Inter_Regular");
  known->setState(textcore::FontResource::kAvailable);
  fonts_->requestLoad("Inter_Regular", known);
  auto broken = std::make_shared<textcore::FontResource>("Broken_Bold");
  broken->setState(5);
  fonts_->requestLoad("Broken_Bold", broken);
  requested.clear();

  auto ask = [&](uint32_t id, const std::string& key) {
    auto request = std::make_shared<Schema::TextFontLoaderRequest>();
    request->set_requestId(id);
    request->set_fontKey(key);
    auto response = std::make_shared<Schema::TextFontLoaderResponse>();
    EXPECT_EQ(textFontLoader(request, response, context_), nullptr);
  };
  ask(1, "Inter_Regular");
  ask(2, "Broken_Bold");
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_TRUE(received_[0].fontSuccess);
  EXPECT_EQ(received_[0].fontKey, "Inter_Regular");
  EXPECT_FALSE(received_[1].fontSuccess);

  ask(3, "Mono_Italic");
  EXPECT_EQ(requested, std::vector<std::string>{"Mono_Italic"});
  EXPECT_EQ(received_.size(), 2u);
  EXPECT_EQ(fonts_->snapshot().at("Mono_Italic")->state(), textcore::FontResource::kLoading);
  fonts_->snapshot().at("Mono_Italic")->setState(textcore::FontResource::kAvailable);
  resources_->notifyLoadSuccess("Mono_Italic", 0, nullptr, 0);
  ASSERT_EQ(received_.size(), 3u);
  EXPECT_EQ(received_[2].callbackId, 3u);
  EXPECT_TRUE(received_[2].fontSuccess);
}

}  // namespace
}  // namespace bridge
