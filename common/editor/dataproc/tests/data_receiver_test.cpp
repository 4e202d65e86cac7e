#include "dataproc/src/channels/data_receiver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataproc/tests/support/version_documents.h"
#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

// Writes what it is told into a shared journal.
class JournalListener : public DataReceiverListener {
 public:
  JournalListener(std::string name, std::vector<std::string>* journal,
                  testing::BuildPipeline* pipeline = nullptr)
      : name_(std::move(name)), journal_(journal), pipeline_(pipeline) {}
  void onRawMessage(const uint8_t* data, size_t size, bool offlineReplay) override {
    journal_->push_back(name_ + " raw " + std::string(reinterpret_cast<const char*>(data), size) +
                        (offlineReplay ? " offline" : ""));
  }
  bool onSchemaReady() override {
    journal_->push_back(name_ + " schema");
    return true;
  }
  void onVersionBuilt() override {
    // The tree is built by the time listeners hear of it.
    bool built = pipeline_ && pipeline_->tree->document();
    journal_->push_back(name_ + " version" + (built ? " built" : ""));
  }

 private:
  std::string name_;
  std::vector<std::string>* journal_;
  testing::BuildPipeline* pipeline_;
};

TEST(DataReceiver, TellsItsListenersInOrder) {
  testing::BuildPipeline pipeline;
  std::vector<std::string> journal;
  pipeline.receiver->addListener(std::make_shared<JournalListener>("a", &journal, &pipeline));
  pipeline.receiver->addListener(std::make_shared<JournalListener>("b", &journal, &pipeline));

  const std::string text = "mutation";
  pipeline.receiver->receiveMessage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
  pipeline.receiver->receiveMessage(reinterpret_cast<const uint8_t*>(text.data()), 0, false);
  pipeline.receiver->receiveMessage(nullptr, 4, false);
  EXPECT_EQ(journal, (std::vector<std::string>{"a raw mutation offline", "b raw mutation offline"}));

  journal.clear();
  auto doc = testing::sampleDocument();
  testing::Bytes bytes = testing::versionMessage(doc.changes, doc.blobs);
  pipeline.receiver->receiveVersion(bytes.data(), 0);
  EXPECT_TRUE(journal.empty());
  pipeline.receiver->receiveVersion(bytes.data(), bytes.size());
  EXPECT_EQ(journal, (std::vector<std::string>{"a version built", "b version built"}));

  // A decoded version builds the tree without telling the listeners.
  journal.clear();
  foundation::testing::LogCapture log;
  pipeline.receiver->buildTree(nullptr);
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(log.containsSubstring("[DocBuild] DataReceiver::buildTree start, node_change_count=0"));
  EXPECT_TRUE(log.containsSubstring("[DocBuild] DataReceiver::buildTree done, build_ms="));
}

TEST(DataReceiver, CollaborationRequestRunModes) {
  struct Case {
    int32_t kind;
    int32_t mode;
  } cases[] = {{0, 3}, {3, 3}, {4, 1}, {5, 1}, {6, 1}, {7, 3}, {-1, 3}};
  for (const auto& c : cases) EXPECT_EQ(collabRequestRunMode(c.kind), c.mode) << c.kind;
}

}  // namespace
}  // namespace dataproc
