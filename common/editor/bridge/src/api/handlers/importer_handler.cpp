#include "bridge/src/api/handlers/importer_handler.h"

#include <atomic>
#include <string>

#include "absl/log/log.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/run.h"
#include "bridge/include/bridge/base/utils.h"
#include "resource/src/hash_hex.h"
#include "ui/src/cache/image_cache.h"
#include "ui/src/current_page_slot.h"
#include "ui/src/interaction_env/canvas_state.h"
#include "ui/src/views/canvas_view_base.h"
#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/data.h"

namespace bridge {
namespace {

constexpr int kViewLayoutSlot = BridgeAdapter::kViewLayoutSlot;
constexpr uint8_t kImportedImageKind = 1;

std::atomic<uint32_t>& sessionCounter() {
  static std::atomic<uint32_t> counter{0};
  return counter;
}

std::vector<std::shared_ptr<Schema::LyrxImportDiagnostic>> toMessages(
    const std::vector<importer::ImportDiagnostic>& diagnostics) {
  std::vector<std::shared_ptr<Schema::LyrxImportDiagnostic>> out;
  for (const auto& d : diagnostics) {
    auto message = std::make_shared<Schema::LyrxImportDiagnostic>();
    message->set_level(d.severity);
    message->set_message(d.message);
    if (!d.elementId.empty()) message->set_elementId(d.elementId);
    out.push_back(std::move(message));
  }
  return out;
}

}  // namespace

std::shared_ptr<Schema::BridgeResult> lyrxPrepareImport(
    const std::shared_ptr<Schema::LyrxPrepareImportRequest>& request,
    const std::shared_ptr<Schema::LyrxPrepareImportResponse>& response,
    const std::shared_ptr<HandlerContext>& context) {
  return Run(foundation::ThreadChannel::MainThreadPosted, context,
             [&]() -> std::shared_ptr<Schema::BridgeResult> {
               if (!request || !request->xml() || request->xml()->empty()) return nullptr;
               importer::PreparedLyrxImport prepared = importer::prepareLyrxImport(*request->xml());
               if (!prepared.document) {
                 LOG(ERROR) << "[lyrx][prepare] FromXML returned null";
                 return nullptr;
               }
               const std::string id = std::to_string(sessionCounter().fetch_add(1));
               std::vector<std::shared_ptr<Schema::LyrxEmbeddedImageBytes>> images;
               for (const auto& image : prepared.images) {
                 auto entry = std::make_shared<Schema::LyrxEmbeddedImageBytes>();
                 entry->set_dataHandle(static_cast<uint32_t>(
                     copyToApiBuffer(std::vector<char>(image->bytes.begin(), image->bytes.end()))));
                 images.push_back(std::move(entry));
               }
               response->set_sessionId(id);
               response->set_images(images);
               response->set_names(prepared.fontKeys);
               importer::storeLyrxSession(id, std::move(prepared));
               return nullptr;
             });
}

std::shared_ptr<Schema::BridgeResult> lyrxImport(const std::shared_ptr<Schema::LyrxImportRequest>& request,
                                                 const std::shared_ptr<Schema::LyrxImportResponse>& response,
                                                 const std::shared_ptr<HandlerContext>& context) {
  return Run(foundation::ThreadChannel::MainQueue, context, [&]() -> std::shared_ptr<Schema::BridgeResult> {
    response->set_accepted(false);
    if (!request || !request->sessionId() || request->sessionId()->empty()) return nullptr;
    auto adapter = BridgeAdapter::instance();
    auto contexts = adapter->contextCollection();
    auto page = ui::currentPage(contexts);
    if (!page || !adapter->dataProc() || !adapter->nodeTree() || !adapter->commander()) return nullptr;
    const std::string id = *request->sessionId();
    importer::PreparedLyrxImport prepared;
    if (!importer::takeLyrxSession(id, prepared)) {
      LOG(ERROR) << "[lyrx][import] session not found: " << id;
      return nullptr;
    }
    importer::ImageKeyMap keys;
    if (const auto* entries = request->images()) {
      for (const auto& entry : *entries) {
        if (!entry || !entry->imageIndex() || *entry->imageIndex() >= prepared.images.size()) continue;
        keys[prepared.images[*entry->imageIndex()]] = entry->sha1() ? *entry->sha1() : std::string();
      }
    }
    vexa::Point point = vexa::Point::Make(request->x() ? *request->x() : 0, request->y() ? *request->y() : 0);
    auto pageStates = adapter->pageKeyedMap();
    auto layoutSlot = adapter->get<ui::ViewLayoutSlot>(kViewLayoutSlot);
    auto layout = layoutSlot ? layoutSlot->get() : nullptr;
    if (pageStates && layout && contexts) {
      if (auto view = pageStates->find(contexts->heldPage() ? contexts->heldPage()->nodeId() : nullptr)) {
        vexa::Point relative =
            vexa::Point::Make(point.x - layout->nearOffset.x, point.y - layout->nearOffset.y);
        vexa::Point visible =
            vexa::Point::Make(layout->viewSize.x - layout->nearOffset.x - layout->farOffset.x,
                              layout->viewSize.y - layout->nearOffset.y - layout->farOffset.y);
        point = ui::to_canvas_point(relative, *view, visible);
      }
    }
    const uint32_t callbackId = request->option() ? *request->option() : 0;
    const bool asSlide = request->flag() && *request->flag();
    importer::submitLyrxImportTask(std::move(prepared), std::move(keys), point, asSlide,
                                   make_lyrx_import_result_callback(callbackId));
    response->set_accepted(true);
    return nullptr;
  });
}

importer::ImportResultCallback make_lyrx_import_result_callback(uint32_t callbackId) {
  return [callbackId](const importer::ImportResult& result) {
    for (const auto& [name, bytes] : result.images) {
      std::vector<uint8_t> key = resource::hash_from_hex(name);
      auto data = vexa::Data::MakeWithCopy(bytes.data(), bytes.size());
      auto codec = data ? vexa::ImageCodec::MakeFrom(data) : nullptr;
      auto image = codec ? vexa::Image::MakeFrom(codec) : nullptr;
      if (!image) {
        LOG(WARNING) << "[ImageEmbed] failed to decode: " << name;
        continue;
      }
      ui::ImageCache::instance()->add(key, kImportedImageKind, image, image->width(), image->height());
    }
    auto payload = std::make_shared<Schema::LyrxImportResultCallback>();
    payload->set_success(result.status != 0);
    if (!result.nodeIds.empty()) payload->set_nodeIds(result.nodeIds);
    if (!result.diagnostics.empty()) payload->set_diagnostics(toMessages(result.diagnostics));
    if (!result.extraDiagnostics.empty()) payload->set_diagnostics2(toMessages(result.extraDiagnostics));
    auto envelope = std::make_shared<Schema::BridgeShortLivedCallback>();
    envelope->set_callbackId(callbackId);
    envelope->set_lyrxImportResult(payload);
    auto adapter = BridgeAdapter::instance();
    const uint32_t handle = adapter->encodeToBuffer(*envelope);
    if (auto registry = adapter->eventRegistry()) registry->emitEvent(BridgeEvent::AsyncResult, handle);
  };
}

}  // namespace bridge
