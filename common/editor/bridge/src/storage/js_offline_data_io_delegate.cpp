#include "bridge/src/storage/js_offline_data_io_delegate.h"

#include "absl/log/log.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/utils.h"

namespace bridge {

namespace {

void freeDataHandles(const Schema::OfflineData& record) {
  auto table = BridgeAdapter::instance()->bufferTable();
  if (const auto* datas = record.datas()) {
    for (uint32_t handle : *datas) table->free(handle);
  }
}

}  // namespace

std::vector<dataproc::OfflineData> JsOfflineDataIODelegate::fromOfflineDatas(
    const std::vector<std::shared_ptr<Schema::OfflineData>>& records) {
  std::vector<dataproc::OfflineData> out;
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& record = records[i];
    if (!record) continue;
    const size_t idCount = record->nodeIds() ? record->nodeIds()->size() : 0;
    const size_t dataCount = record->datas() ? record->datas()->size() : 0;
    if (idCount != dataCount) {
      LOG(ERROR) << "[JsOfflineDataIoDelegate::fromOfflineDatas] data size mismatch: nodeIds=" << idCount
                 << ", datas=" << dataCount
                 << ", sessionId=" << (record->sessionId() ? *record->sessionId() : 0);
      for (size_t j = i; j < records.size(); ++j) {
        if (records[j]) freeDataHandles(*records[j]);
      }
      return {};
    }
    if (!record->sessionId() || !record->savedAt() || !record->nodeIds() || !record->datas()) {
      LOG(ERROR) << "[JsOfflineDataIoDelegate::fromOfflineDatas] incomplete record skipped";
      freeDataHandles(*record);
      continue;
    }
    dataproc::OfflineData data;
    data.sessionId = *record->sessionId();
    data.timestamp = *record->savedAt();
    data.items.reserve(idCount);
    for (size_t k = 0; k < idCount; ++k) {
      data.items.push_back({(*record->nodeIds())[k], takeApiBuffer((*record->datas())[k])});
    }
    out.push_back(std::move(data));
  }
  return out;
}

void JsOfflineDataIODelegate::loadAll(uint32_t epoch, LoadCallback callback) {
  auto adapter = BridgeAdapter::instance();
  auto invoke = std::make_shared<Schema::ApplyOfflineDatasInvoke>();
  invoke->set_epoch(epoch);
  Schema::BridgeJsUtilInvoke envelope;
  envelope.set_applyOfflineDatas(invoke);
  const uint32_t handle = adapter->encodeToBuffer(envelope);
  adapter->jsUtilRegistry()->applyOfflineDatas(
      handle, [epoch, done = std::move(callback)](uint32_t answerHandle) {
        const Schema::BridgeJsUtilCallback answer = readJsUtilAnswer(answerHandle);
        auto applied = answer.applyOfflineDatas();
        std::vector<dataproc::OfflineData> records;
        if (applied && applied->offlineDatas()) records = fromOfflineDatas(*applied->offlineDatas());
        // An answer without its epoch is taken as the answer to the epoch asked for.
        const uint32_t answerEpoch = applied && applied->epoch() ? *applied->epoch() : epoch;
        if (!applied || !applied->epoch()) {
          LOG(ERROR) << "[JsOfflineDataIoDelegate::loadAll] answer without "
                     << (applied ? "epoch" : "offline data") << ", epoch=" << epoch;
        }
        LOG(INFO) << "[JsOfflineDataIoDelegate::loadAll] cpp received " << records.size()
                  << " offline data entries from JS, epoch=" << answerEpoch;
        if (done) done(std::move(records), answerEpoch);
      });
}

void JsOfflineDataIODelegate::loadFinish(uint32_t epoch, bool shouldDelete) {
  LOG(INFO) << "[JsOfflineDataIoDelegate::loadFinish] epoch=" << epoch
            << ", shouldDelete=" << (shouldDelete ? "true" : "false");
  auto adapter = BridgeAdapter::instance();
  auto invoke = std::make_shared<Schema::CompleteApplyOfflineDatasInvoke>();
  invoke->set_epoch(epoch);
  invoke->set_shouldDelete(shouldDelete);
  Schema::BridgeJsUtilInvoke envelope;
  envelope.set_completeApplyOfflineDatas(invoke);
  adapter->jsUtilRegistry()->completeApplyOfflineDatas(adapter->encodeToBuffer(envelope), {});
}

void JsOfflineDataIODelegate::save(const dataproc::OfflineData& data) {
  auto adapter = BridgeAdapter::instance();
  auto registry = adapter->jsUtilRegistry();
  // Without the page's utility nothing is sent, and no buffer is made that nothing would free.
  if (!registry->hasCallback()) return;
  auto record = std::make_shared<Schema::OfflineData>();
  record->set_sessionId(data.sessionId);
  record->set_savedAt(data.timestamp);
  std::vector<std::string> ids;
  std::vector<uint32_t> handles;
  for (const dataproc::OfflineItem& item : data.items) {
    ids.push_back(item.nodeId);
    handles.push_back(adapter->copyToBuffer(item.data.data(), item.data.size()));
  }
  record->set_nodeIds(ids);
  record->set_datas(handles);
  auto invoke = std::make_shared<Schema::SaveOfflineDataInvoke>();
  invoke->set_offlineData(record);
  Schema::BridgeJsUtilInvoke envelope;
  envelope.set_saveOfflineData(invoke);
  registry->saveOfflineData(adapter->encodeToBuffer(envelope), {});
}

}  // namespace bridge
