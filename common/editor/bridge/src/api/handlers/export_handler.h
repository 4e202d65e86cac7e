#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "behavior/src/export/export_listeners.h"
#include "bridge/include/bridge/base/handler_context.h"
#include "schema_gen/schema.h"

namespace bridge {

// The results of one export on their way to the page. Until the export's synchronous part is
// over, results are held back (so they follow the API's answer in order); afterwards each
// arriving list is sent at once.
struct ExportDelivery {
  std::mutex mutex;
  bool deferring = true;
  std::vector<behavior::DataExportItems> pending;
};

// The exporters' callback for one request: sends each list as one export-data event under the
// page's callback id, or queues it while the delivery defers.
behavior::ExportCallback make_export_callback(uint32_t callbackId,
                                              const std::shared_ptr<ExportDelivery>& delivery);
// Stops deferring and sends the queued lists in arrival order.
void flush_export_delivery(uint32_t callbackId, const std::shared_ptr<ExportDelivery>& delivery);

std::shared_ptr<Schema::BridgeResult> exportImage(const std::shared_ptr<Schema::ExportImageRequest>& request,
                                                  std::shared_ptr<Schema::ExportImageResponse>& response,
                                                  const std::shared_ptr<HandlerContext>& context);
std::shared_ptr<Schema::BridgeResult> exportDocument(
    const std::shared_ptr<Schema::ExportDocumentRequest>& request,
    std::shared_ptr<Schema::ExportDocumentResponse>& response,
    const std::shared_ptr<HandlerContext>& context);
std::shared_ptr<Schema::BridgeResult> textFontLoader(
    const std::shared_ptr<Schema::TextFontLoaderRequest>& request,
    std::shared_ptr<Schema::TextFontLoaderResponse>& response,
    const std::shared_ptr<HandlerContext>& context);

}  // namespace bridge
