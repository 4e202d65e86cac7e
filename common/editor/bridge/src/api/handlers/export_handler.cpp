#include "bridge/src/api/handlers/export_handler.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "absl/log/log.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/run.h"
#include "bridge/include/bridge/base/utils.h"
#include "foundation/src/resource/resource_collection.h"
#include "textcore/src/font_resource.h"

namespace bridge {
namespace {

// The adapter slots the handler reads: the resource collection and the logic module's holder of
// the exporters and font records.
constexpr int kResourceCollectionSlot = BridgeAdapter::kResourceCollectionSlot;
constexpr int kExportResourcesSlot = BridgeAdapter::kExportResourcesSlot;
constexpr uint8_t kFontResourceKind = 1;

void emitShortLived(const std::shared_ptr<Schema::BridgeShortLivedCallback>& envelope) {
  auto adapter = BridgeAdapter::instance();
  uint32_t handle = adapter->encodeToBuffer(*envelope);
  if (auto registry = adapter->eventRegistry()) registry->emitEvent(BridgeEvent::AsyncResult, handle);
}

void emitExportData(uint32_t callbackId, const behavior::DataExportItems& items) {
  auto payload = std::make_shared<Schema::ExportDataCallback>();
  payload->set_items(toExportDataItems(items));
  auto envelope = std::make_shared<Schema::BridgeShortLivedCallback>();
  envelope->set_callbackId(callbackId);
  envelope->set_exportData(payload);
  emitShortLived(envelope);
}

void emitFontLoaded(uint32_t callbackId, const std::string& key, bool success) {
  auto payload = std::make_shared<Schema::TextFontLoaderCallback>();
  payload->set_fontKey(key);
  payload->set_success(success);
  auto envelope = std::make_shared<Schema::BridgeShortLivedCallback>();
  envelope->set_callbackId(callbackId);
  envelope->set_fontLoader(payload);
  emitShortLived(envelope);
}

std::shared_ptr<behavior::ExportListenerList> exportListeners() {
  auto holder = BridgeAdapter::instance()->get<behavior::ExportResourceHolder>(kExportResourcesSlot);
  return holder ? holder->exportListeners : nullptr;
}

// Looks `value` up in the accepted values of one request field.
bool accepted(const std::unordered_map<uint32_t, uint8_t>& table, uint32_t value, uint8_t& out) {
  auto found = table.find(value);
  if (found == table.end()) return false;
  out = found->second;
  return true;
}

std::unordered_map<uint32_t, uint8_t> identityTable(uint32_t count) {
  std::unordered_map<uint32_t, uint8_t> table;
  for (uint32_t value = 0; value < count; ++value) table.emplace(value, static_cast<uint8_t>(value));
  return table;
}

const std::unordered_map<uint32_t, uint8_t>& typeValues() {
  static const auto* table = new std::unordered_map<uint32_t, uint8_t>(identityTable(8));
  return *table;
}
const std::unordered_map<uint32_t, uint8_t>& customDocumentTypeValues() {
  static const auto* table = new std::unordered_map<uint32_t, uint8_t>(identityTable(4));
  return *table;
}
const std::unordered_map<uint32_t, uint8_t>& sortByValues() {
  static const auto* table = new std::unordered_map<uint32_t, uint8_t>(identityTable(3));
  return *table;
}
const std::unordered_map<uint32_t, uint8_t>& qualityValues() {
  static const auto* table = new std::unordered_map<uint32_t, uint8_t>(identityTable(3));
  return *table;
}
const std::unordered_map<uint32_t, uint8_t>& layoutModeValues() {
  static const auto* table = new std::unordered_map<uint32_t, uint8_t>(identityTable(2));
  return *table;
}

// Runs the export's synchronous part, then flushes its delivery, also when the part threw: the
// page then still hears of every result that was queued.
template <typename Work>
std::shared_ptr<Schema::BridgeResult> runThenFlush(const std::shared_ptr<HandlerContext>& context,
                                                   Work&& work, uint32_t& callbackId,
                                                   std::shared_ptr<ExportDelivery>& delivery) {
  try {
    Run(foundation::ThreadChannel::MainThreadPosted, context, std::forward<Work>(work));
  } catch (...) {
    if (delivery) flush_export_delivery(callbackId, delivery);
    throw;
  }
  if (delivery) flush_export_delivery(callbackId, delivery);
  return nullptr;
}

}  // namespace

behavior::ExportCallback make_export_callback(uint32_t callbackId,
                                              const std::shared_ptr<ExportDelivery>& delivery) {
  return [callbackId, delivery](const behavior::DataExportItems& items) {
    {
      std::lock_guard<std::mutex> lock(delivery->mutex);
      if (delivery->deferring) {
        delivery->pending.push_back(items);
        return;
      }
    }
    emitExportData(callbackId, items);
  };
}

void flush_export_delivery(uint32_t callbackId, const std::shared_ptr<ExportDelivery>& delivery) {
  std::vector<behavior::DataExportItems> pending;
  {
    std::lock_guard<std::mutex> lock(delivery->mutex);
    delivery->deferring = false;
    pending.swap(delivery->pending);
  }
  for (const auto& items : pending) emitExportData(callbackId, items);
}

std::shared_ptr<Schema::BridgeResult> exportImage(const std::shared_ptr<Schema::ExportImageRequest>& request,
                                                  std::shared_ptr<Schema::ExportImageResponse>&,
                                                  const std::shared_ptr<HandlerContext>& context) {
  uint32_t callbackId = 0;
  std::shared_ptr<ExportDelivery> delivery;
  auto work = [&]() -> std::shared_ptr<Schema::BridgeResult> {
    if (!request) return nullptr;
    behavior::ExportImageRequests requests;
    if (const auto* entries = request->settings()) {
      for (const auto& entry : *entries) {
        const std::string* nodeId = entry ? entry->nodeId() : nullptr;
        if (!nodeId) {
          LOG(WARNING) << "exportImage: an entry without a node id is skipped";
          continue;
        }
        requests[*nodeId].push_back(entry->settings());
      }
    }
    behavior::ExportImageOptions options;
    if (const bool* v = request->optionA()) options.optionA = *v;
    if (const bool* v = request->optionB()) options.optionB = *v;
    if (const bool* v = request->optionC()) options.optionC = *v;
    options.pointA = request->pointA();
    options.pointB = request->pointB();
    if (const auto* v = request->values()) options.values = *v;
    const uint32_t* id = request->requestId();
    if (!id) return nullptr;
    callbackId = *id;
    delivery = std::make_shared<ExportDelivery>();
    behavior::ExportCallback callback = make_export_callback(callbackId, delivery);
    if (auto listeners = exportListeners()) {
      listeners->exportImages(requests, options, callback);
    } else {
      callback({});
    }
    return nullptr;
  };
  return runThenFlush(context, work, callbackId, delivery);
}

std::shared_ptr<Schema::BridgeResult> exportDocument(
    const std::shared_ptr<Schema::ExportDocumentRequest>& request,
    std::shared_ptr<Schema::ExportDocumentResponse>&, const std::shared_ptr<HandlerContext>& context) {
  uint32_t callbackId = 0;
  std::shared_ptr<ExportDelivery> delivery;
  auto work = [&]() -> std::shared_ptr<Schema::BridgeResult> {
    if (!request || !request->requestId()) return nullptr;
    callbackId = *request->requestId();
    delivery = std::make_shared<ExportDelivery>();
    behavior::DocumentExportSettings settings;
    uint8_t value = 0;
    if (const uint32_t* type = request->type()) {
      if (accepted(typeValues(), *type, value)) {
        settings.type = value;
      } else {
        LOG(WARNING) << "exportDocument: unknown type value: " << *type;
      }
    } else {
      if (const uint32_t* custom = request->customDocumentType()) {
        if (accepted(customDocumentTypeValues(), *custom, value)) {
          settings.customDocumentType = value;
        } else {
          LOG(WARNING) << "exportDocument: unknown customDocumentType value: " << *custom;
        }
      }
      if (const auto* values = request->values()) settings.values = *values;
    }
    if (const auto* ids = request->nodeIds()) settings.nodeIds = *ids;
    if (const uint32_t* sortBy = request->sortBy()) {
      if (accepted(sortByValues(), *sortBy, value)) {
        settings.sortBy = value;
      } else {
        LOG(WARNING) << "exportDocument: unknown sortBy value: " << *sortBy;
      }
    }
    if (const uint32_t* quality = request->quality()) {
      if (accepted(qualityValues(), *quality, value)) {
        settings.quality = value;
      } else {
        LOG(WARNING) << "exportDocument: unknown quality value: " << *quality;
      }
    }
    if (const uint32_t* scale = request->scale()) settings.scale = static_cast<int32_t>(*scale);
    if (const uint32_t* layoutMode = request->layoutMode()) {
      if (accepted(layoutModeValues(), *layoutMode, value)) {
        settings.layoutMode = value;
      } else {
        LOG(WARNING) << "exportDocument: unknown layoutMode value: " << *layoutMode;
      }
    }
    behavior::ExportCallback callback = make_export_callback(callbackId, delivery);
    if (auto listeners = exportListeners()) {
      listeners->exportDocuments(settings, callback);
    } else {
      callback({});
    }
    return nullptr;
  };
  return runThenFlush(context, work, callbackId, delivery);
}

std::shared_ptr<Schema::BridgeResult> textFontLoader(
    const std::shared_ptr<Schema::TextFontLoaderRequest>& request,
    std::shared_ptr<Schema::TextFontLoaderResponse>&, const std::shared_ptr<HandlerContext>& context) {
  if (!request || !request->requestId() || !request->fontKey()) {
    LOG(WARNING) << "textFontLoader: a request needs its callback id and font key";
    return nullptr;
  }
  const uint32_t callbackId = *request->requestId();
  const std::string key = *request->fontKey();
  Post(foundation::TaskChannel::MainQueueAsync, context,
       [callbackId, key]() -> std::shared_ptr<Schema::BridgeResult> {
         auto adapter = BridgeAdapter::instance();
         auto resources = adapter->get<foundation::ResourceCollection>(kResourceCollectionSlot);
         auto holder = adapter->get<behavior::ExportResourceHolder>(kExportResourcesSlot);
         std::shared_ptr<textcore::FontResourceAdapter> fonts = holder ? holder->fontAdapter : nullptr;
         if (!resources || !fonts) {
           // Nothing can load the font: tell the page at once instead of leaving it waiting.
           emitFontLoaded(callbackId, key, false);
           return nullptr;
         }
         std::weak_ptr<textcore::FontResourceAdapter> weakFonts = fonts;
         auto completion = [callbackId, key, weakFonts] {
           auto adapterNow = weakFonts.lock();
           bool available = false;
           if (adapterNow) {
             auto records = adapterNow->snapshot();
             auto found = records.find(key);
             available =
                 found != records.end() && found->second->state() == textcore::FontResource::kAvailable;
           }
           emitFontLoaded(callbackId, key, available);
         };
         auto records = fonts->snapshot();
         auto found = records.find(key);
         if (found != records.end()) {
           const int32_t state = found->second->state();
           if (state == textcore::FontResource::kLoading) {
             resources->registerResourceLoaderCallback(key, kFontResourceKind, completion);
           } else {
             emitFontLoaded(callbackId, key, state == textcore::FontResource::kAvailable);
           }
           return nullptr;
         }
         resources->registerResourceLoaderCallback(key, kFontResourceKind, completion);
         resources->setFlag(key, kFontResourceKind);
         auto font = std::make_shared<textcore::FontResource>(key);
         // Loading before the request: a loader that finishes at once must not be overwritten.
         font->setState(textcore::FontResource::kLoading);
         fonts->requestLoad(key, font);
         return nullptr;
       });
  return nullptr;
}

}  // namespace bridge
