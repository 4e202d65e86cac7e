#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "bridge/include/bridge/base/handler_context.h"
#include "bridge/src/importer/lyrx_import.h"
#include "schema_gen/schema.h"

namespace bridge {

// Parses a LYRX document, hands the page its embedded images and fonts and keeps it under a new
// session id until the import call.
std::shared_ptr<Schema::BridgeResult> lyrxPrepareImport(
    const std::shared_ptr<Schema::LyrxPrepareImportRequest>& request,
    const std::shared_ptr<Schema::LyrxPrepareImportResponse>& response,
    const std::shared_ptr<HandlerContext>& context);
// Starts the import of a prepared session; the result reaches the page as an event.
std::shared_ptr<Schema::BridgeResult> lyrxImport(const std::shared_ptr<Schema::LyrxImportRequest>& request,
                                                 const std::shared_ptr<Schema::LyrxImportResponse>& response,
                                                 const std::shared_ptr<HandlerContext>& context);
// The function the import task calls when it finished: registers the result's images and sends
// the result event under the page's callback id.
importer::ImportResultCallback make_lyrx_import_result_callback(uint32_t callbackId);

}  // namespace bridge
