#include "dataproc/src/channels/data_receiver.h"

#include <chrono>
#include <string>

#include "absl/log/log.h"
#include "dataproc/src/commands/build_command.h"
#include "dataproc/src/commands/reset_command.h"
#include "dataproc/src/tree/patch.h"
#include "dataproc/src/utils/decode_util.h"
#include "dataproc/src/utils/elapsed_time.h"
#include "foundation/src/perf_event.h"
#include "foundation/src/perf_recorder.h"
#include "schema_gen/schema.h"

namespace dataproc {

void ChangeSetForwarder::onCommanderChange(const ChangeSetPtr& changes, int32_t /*reason*/) {
  if (receiver_ && changes) receiver_->onReceive(changes, kPatchTypeEdit);
}

void DataReceiver::receiveSchema(const uint8_t* data, size_t size) {
  if (!setBinarySchema(data, size)) return;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tail;
  for (size_t i = size > 5 ? size - 5 : 0; i < size; ++i) {
    tail += kHex[data[i] >> 4];
    tail += kHex[data[i] & 15];
  }
  foundation::PerfRecorder::instance().record(+foundation::PerfCategory::kIo,
                                              foundation::PerfEventName::kSchemaReceived,
                                              {{"size", std::to_string(size)}, {"tail_hex", tail}});
  for (const auto& listener : std::vector(listeners_)) listener->onSchemaReady();
}

void DataReceiver::receiveMessage(const uint8_t* data, size_t size, bool offlineReplay) {
  if (!data || size == 0) return;
  for (const auto& listener : std::vector(listeners_)) listener->onRawMessage(data, size, offlineReplay);
}

void DataReceiver::prepareForVersionDecode() {
  LOG(INFO) << "[DataReceiver::prepareForVersionDecode] preparing for version decode";
  if (!commander_) return;
  commander_->clearHistory();
  commander_->execute(std::make_shared<ResetCommand>(), 1);
}

void DataReceiver::receiveVersion(const uint8_t* data, size_t size) {
  if (!data || size == 0) return;
  prepareForVersionDecode();
  auto command = std::make_shared<BuildCommand>(data, size);
  if (commander_) {
    commander_->clearHistory();
    commander_->execute(command, 1);
  }
  for (const auto& listener : std::vector(listeners_)) listener->onVersionBuilt();
}

void DataReceiver::buildTree(const std::shared_ptr<Schema::Version>& version) {
  uint64_t count = 0;
  if (version && version->nodeChanges()) count = version->nodeChanges()->size();
  foundation::PerfScope scope(+foundation::PerfCategory::kIo, foundation::PerfSpanName::kDocumentBuildTree);
  scope.addArg("source", "data_receiver");
  scope.addArg("node_change_count", std::to_string(count));
  LOG(INFO) << "[DocBuild] DataReceiver::buildTree start, node_change_count=" << count;
  auto start = std::chrono::steady_clock::now();
  auto command = std::make_shared<BuildCommand>(version);
  if (commander_) {
    commander_->clearHistory();
    commander_->execute(command, 1);
  }
  float ms = millisecondsSince(start);
  scope.addArg("build_ms", printfFixed(ms));
  LOG(INFO) << "[DocBuild] DataReceiver::buildTree done, build_ms=" << ms << " node_change_count=" << count;
}

int32_t collabRequestRunMode(int32_t requestKind) {
  return requestKind >= 4 && requestKind <= 6 ? 1 : 3;
}

}  // namespace dataproc
