#include "bridge/include/bridge/base/handler_dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"

namespace bridge {
namespace {

using Service = std::function<std::shared_ptr<Schema::BridgeResult>(
    const std::shared_ptr<Schema::NodeServiceRequest>&, const std::shared_ptr<Schema::NodeServiceResponse>&,
    const std::shared_ptr<HandlerContext>&)>;
Service gService;
int gServiceCalls = 0;

std::shared_ptr<Schema::BridgeResult> nodeServiceCallback(const Schema::BridgeRequest& request,
                                                          Schema::BridgeResponse& response,
                                                          const std::shared_ptr<HandlerContext>& context,
                                                          bool run) {
  auto sub = std::make_shared<Schema::NodeServiceResponse>();
  response.set_nodeService(sub);
  if (!run) return nullptr;
  ++gServiceCalls;
  return gService ? gService(request.nodeService(), sub, context) : nullptr;
}

class CapturingSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    lines.emplace_back(int(entry.log_severity()), std::string(entry.text_message()));
  }
  std::vector<std::pair<int, std::string>> lines;
};

class HandlerDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter_->setTreeReady(false);
    gService = nullptr;
    gServiceCalls = 0;
    absl::AddLogSink(&sink_);
    baseline_ = table()->count();
  }
  void TearDown() override {
    absl::RemoveLogSink(&sink_);
    adapter_->setTreeReady(false);
  }
  std::shared_ptr<ApiBufferTable> table() const { return adapter_->bufferTable(); }

  int32_t requestHandle(const Schema::BridgeRequest& request) {
    kiwi::ByteBuffer bb;
    EXPECT_TRUE(request.encode(bb));
    return static_cast<int32_t>(adapter_->copyToBuffer(bb.data(), bb.size()));
  }
  // Reads and frees the response, as the page does.
  Schema::BridgeResponse response(int32_t handle) {
    const auto h = static_cast<uint32_t>(handle);
    auto* data = static_cast<const uint8_t*>(table()->get(h));
    std::vector<uint8_t> bytes(data, data + table()->size(h));
    table()->free(h);
    Schema::BridgeResponse out;
    kiwi::ByteBuffer bb(bytes.data(), bytes.size());
    EXPECT_TRUE(out.decode(bb, nullptr));
    return out;
  }

  std::shared_ptr<BridgeAdapter> adapter_ = BridgeAdapter::instance();
  CapturingSink sink_;
  size_t baseline_ = 0;
};

TEST_F(HandlerDispatchTest, AllowListMatchesWholeNamesOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"loggerService", true},      {"collabService", true},     {"platformService", true},
      {"shortcutService", true},    {"editModeService", true},   {"resourceService", true},
      {"viewportService", true},    {"bootstrapService", true},  {"updateDataUpload", true},
      {"multiPlayerCursors", true}, {"BootstrapService", false}, {"bootstrapServic", false},
      {"bootstrapServices", false}, {"nodeService", false},      {"", false},
  };
  for (auto [name, allowed] : cases) EXPECT_EQ(isAllowedBeforeTreeReady(name), allowed) << name;
}

TEST_F(HandlerDispatchTest, RefusesBeforeTheTreeIsBuiltButStillAnswersAndFreesTheRequest) {
  Schema::BridgeRequest request;
  request.set_nodeService(std::make_shared<Schema::NodeServiceRequest>());
  const int32_t in = requestHandle(request);
  const int32_t out = dispatchApi(in, "nodeService", &nodeServiceCallback);
  EXPECT_EQ(table()->get(uint32_t(in)), nullptr);
  EXPECT_EQ(gServiceCalls, 0);
  const auto answer = response(out);
  ASSERT_TRUE(answer.result());
  EXPECT_EQ(*answer.result()->code(), 1u);
  EXPECT_EQ(*answer.result()->message(), "API nodeService blocked: tree not ready");
  EXPECT_TRUE(answer.nodeService());
  ASSERT_FALSE(sink_.lines.empty());
  EXPECT_EQ(sink_.lines.back(), std::make_pair(1, std::string("API nodeService blocked: tree not ready")));
  EXPECT_EQ(table()->count(), baseline_);

  // The same call once the tree is built reaches the service.
  adapter_->setTreeReady(true);
  const auto ran = response(dispatchApi(requestHandle(request), "nodeService", &nodeServiceCallback));
  EXPECT_EQ(gServiceCalls, 1);
  EXPECT_EQ(*ran.result()->code(), 0u);
  EXPECT_EQ(ran.result()->message(), nullptr);
}

TEST_F(HandlerDispatchTest, AllowedApiRunsBeforeTheTree) {
  const auto answer = response(dispatchApi(0, "bootstrapService", &nodeServiceCallback));
  EXPECT_EQ(gServiceCalls, 1);
  EXPECT_EQ(*answer.result()->code(), 0u);
}

// What the service receives for each kind of request bytes.
TEST_F(HandlerDispatchTest, ContextAndRequestFollowTheBytesSent) {
  adapter_->setTreeReady(true);
  std::shared_ptr<HandlerContext> seen;
  bool hadRequest = false;
  gService = [&](auto& req, auto&, auto& ctx) {
    seen = ctx;
    hadRequest = req != nullptr;
    return nullptr;
  };
  Schema::BridgeRequest tagged;
  auto header = std::make_shared<Schema::BridgeHeader>();
  header->set_contextType(3);
  header->set_contextValue("undo-7");
  tagged.set_header(header);
  tagged.set_nodeService(std::make_shared<Schema::NodeServiceRequest>());
  response(dispatchApi(requestHandle(tagged), "nodeService", &nodeServiceCallback));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->kind, 3);
  EXPECT_EQ(seen->tag, "undo-7");
  EXPECT_TRUE(hadRequest);

  const int32_t freed = requestHandle(tagged);
  table()->free(uint32_t(freed));
  const uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0x7F, 0x01};
  const int32_t junk = int32_t(adapter_->copyToBuffer(garbage, sizeof(garbage)));
  for (int32_t handle : {0, freed, -1, junk}) {
    seen = nullptr;
    const auto answer = response(dispatchApi(handle, "nodeService", &nodeServiceCallback));
    ASSERT_TRUE(seen) << handle;
    EXPECT_EQ(seen->kind, 0);
    EXPECT_EQ(seen->tag, "");
    EXPECT_FALSE(hadRequest);
    EXPECT_EQ(*answer.result()->code(), 0u);
  }
  EXPECT_EQ(table()->count(), baseline_);
}

TEST_F(HandlerDispatchTest, ServiceResultAndExceptionsBecomeTheAnswer) {
  adapter_->setTreeReady(true);
  gService = [](auto&, auto&, auto&) {
    auto r = std::make_shared<Schema::BridgeResult>();
    r->set_code(2);
    r->set_message("no such node");
    return r;
  };
  auto answer = response(dispatchApi(0, "nodeService", &nodeServiceCallback));
  EXPECT_EQ(*answer.result()->code(), 2u);
  EXPECT_EQ(*answer.result()->message(), "no such node");

  gService = [](auto&, auto&, auto&) -> std::shared_ptr<Schema::BridgeResult> {
    throw std::invalid_argument("Invalid AlignmentType");
  };
  answer = response(dispatchApi(0, "nodeService", &nodeServiceCallback));
  EXPECT_EQ(*answer.result()->code(), 2u);
  EXPECT_EQ(*answer.result()->message(), "Invalid AlignmentType");
  ASSERT_FALSE(sink_.lines.empty());
  EXPECT_EQ(sink_.lines.back().first, 2);
  EXPECT_NE(sink_.lines.back().second.find("nodeService"), std::string::npos);

  gService = [](auto&, auto&, auto&) -> std::shared_ptr<Schema::BridgeResult> { throw 42; };
  answer = response(dispatchApi(0, "nodeService", &nodeServiceCallback));
  EXPECT_EQ(*answer.result()->code(), 2u);
  EXPECT_EQ(table()->count(), baseline_);
}

}  // namespace
}  // namespace bridge
