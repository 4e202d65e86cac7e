#include "bridge/src/api/handlers/importer_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/utils.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "foundation/src/context/context_collection.h"
#include "kiwi/src/byte_buffer.h"
#include "resource/src/hash_hex.h"
#include "ui/src/cache/image_cache.h"
#include "vexa/src/codec/png_codec.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/pixmap.h"

namespace bridge {
namespace {

class Lines : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override { lines.emplace_back(entry.text_message()); }
  std::vector<std::string> lines;
};

std::vector<Schema::LyrxImportResultCallback>* gResults = nullptr;

void pageCallback(BridgeEvent, uint32_t handle) {
  std::vector<uint8_t> bytes = takeApiBuffer(handle);
  Schema::BridgeShortLivedCallback envelope;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  ASSERT_TRUE(envelope.decode(bb, nullptr));
  ASSERT_TRUE(envelope.lyrxImportResult());
  gResults->push_back(*envelope.lyrxImportResult());
}

class ImporterHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    absl::AddLogSink(&log_);
    gResults = &results_;
    adapter_->eventRegistry()->setCallback(&pageCallback);
  }
  void TearDown() override {
    absl::RemoveLogSink(&log_);
    adapter_->eventRegistry()->clearCallback();
    gResults = nullptr;
    for (int slot : {1, 2, 5, 11}) adapter_->set(slot, nullptr);
  }
  bool logged(const std::string& text) {
    for (const auto& line : log_.lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::shared_ptr<BridgeAdapter> adapter_ = BridgeAdapter::instance();
  std::shared_ptr<HandlerContext> context_ = std::make_shared<HandlerContext>();
  std::vector<Schema::LyrxImportResultCallback> results_;
  Lines log_;
};

TEST_F(ImporterHandlerTest, PrepareWithoutADocumentLeavesTheResponseEmptyAndUsesNoSession) {
  auto response = std::make_shared<Schema::LyrxPrepareImportResponse>();
  auto request = std::make_shared<Schema::LyrxPrepareImportRequest>();
  lyrxPrepareImport(request, response, context_);
  request->set_xml("");
  lyrxPrepareImport(request, response, context_);
  EXPECT_FALSE(logged("FromXML"));
  request->set_xml("<lyrx/>");
  lyrxPrepareImport(request, response, context_);
  EXPECT_TRUE(logged("[lyrx][prepare] FromXML returned null"));
  EXPECT_EQ(response->sessionId(), nullptr);
}

TEST_F(ImporterHandlerTest, SessionsAreTakenOnceAndExpireAfterFiveMinutes) {
  importer::PreparedLyrxImport prepared;
  prepared.document = std::make_shared<int>(1);
  importer::storeLyrxSessionAt("old", prepared, 0);
  importer::storeLyrxSessionAt("young", prepared, importer::kLyrxSessionMaxAgeNs);
  importer::storeLyrxSessionAt("new", prepared, importer::kLyrxSessionMaxAgeNs + 1);  // evicts "old"
  importer::PreparedLyrxImport out;
  EXPECT_FALSE(importer::takeLyrxSession("old", out));
  EXPECT_TRUE(importer::takeLyrxSession("young", out));
  EXPECT_FALSE(importer::takeLyrxSession("young", out));
  EXPECT_TRUE(importer::takeLyrxSession("new", out));
  EXPECT_EQ(importer::lyrxFontKey("Inter", ""), "Inter_Regular");
  EXPECT_EQ(importer::lyrxFontKey("Inter", "Bold"), "Inter_Bold");
}

TEST_F(ImporterHandlerTest, ImportIsAcceptedOncePerSessionAndTheResultReachesThePage) {
  dataproc::testing::TreeFixture f;
  f.add(1, 1);
  auto page = f.add(2, 2, 1, "a");
  auto contexts = std::make_shared<foundation::ContextCollection>();
  contexts->setCurrentPage(page);
  adapter_->set(1, std::make_shared<dataproc::DataProc>());
  adapter_->set(2, f.tree);
  adapter_->set(5, std::make_shared<dataproc::Commander>());
  adapter_->set(11, contexts);
  importer::PreparedLyrxImport prepared;
  prepared.document = std::make_shared<int>(1);
  importer::storeLyrxSession("s1", prepared);

  auto request = std::make_shared<Schema::LyrxImportRequest>();
  request->set_sessionId("s1");
  request->set_option(44);
  auto response = std::make_shared<Schema::LyrxImportResponse>();
  lyrxImport(request, response, context_);
  EXPECT_TRUE(*response->accepted());
  lyrxImport(request, response, context_);
  EXPECT_FALSE(*response->accepted());
  EXPECT_TRUE(logged("[lyrx][import] session not found: s1"));

  auto manager = importer::AsyncHandlerTaskManager::instance();
  manager->tick();  // starts the task on the pool
  for (int i = 0; i < 4000 && results_.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    manager->tick();
  }
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_FALSE(*results_[0].success());
}

TEST_F(ImporterHandlerTest, ResultImagesAreDecodedIntoTheCacheAndBadOnesSkipped) {
  uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  vexa::Pixmap pixmap(vexa::ImageInfo::Make(2, 2, vexa::ColorType::RGBA8888, vexa::AlphaType::Premultiplied),
                      pixels);
  auto png = vexa::PngCodec::Encode(pixmap);
  ASSERT_TRUE(png);
  const std::string name(40, 'a');
  importer::ImportResult result;
  result.status = 1;
  result.nodeIds = {"1:2"};
  result.images = {{name, std::vector<uint8_t>(png->bytes(), png->bytes() + png->size())},
                   {"broken", std::vector<uint8_t>{1, 2, 3}}};
  result.diagnostics = {{"warning", "text replaced", "t1"}, {"error", "no font", ""}};
  make_lyrx_import_result_callback(7)(result);
  EXPECT_TRUE(ui::ImageCache::instance()->contains(resource::hash_from_hex(name), 1));
  EXPECT_TRUE(logged("[ImageEmbed] failed to decode: broken"));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(*results_[0].success());
  ASSERT_EQ(results_[0].diagnostics()->size(), 2u);
  EXPECT_EQ(*(*results_[0].diagnostics())[0]->elementId(), "t1");
  EXPECT_EQ((*results_[0].diagnostics())[1]->elementId(), nullptr);
  EXPECT_EQ(results_[0].diagnostics2(), nullptr);
}

}  // namespace
}  // namespace bridge
