#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/src/importer/async_handler_task_manager.h"
#include "vexa/src/core/point.h"

namespace importer {

// One image resource of a LYRX document that carries its encoded bytes.
struct EmbeddedImage {
  std::string id;
  std::vector<uint8_t> bytes;
};

// A parsed LYRX document waiting for its import: the document (empty when parsing failed), its
// embedded images in resource order and the font keys of its text.
struct PreparedLyrxImport {
  std::shared_ptr<void> document;
  std::vector<std::shared_ptr<EmbeddedImage>> images;
  std::vector<std::string> fontKeys;
};

struct ImportDiagnostic {
  std::string severity;  // "warning" or "error"
  std::string message;
  std::string elementId;
};

struct ImportResult {
  int32_t status = 0;  // 1 when nodes were created
  std::vector<std::string> nodeIds;
  std::vector<ImportDiagnostic> diagnostics;
  std::vector<std::pair<std::string, std::string>> fonts;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;  // SHA-1 text, encoded bytes
  std::vector<ImportDiagnostic> extraDiagnostics;
};

using ImportResultCallback = std::function<void(const ImportResult&)>;
using ImageKeyMap = std::unordered_map<std::shared_ptr<EmbeddedImage>, std::string>;

// The font key of a text: the family, an underscore and the style ("Regular" for none).
std::string lyrxFontKey(const std::string& family, const std::string& style);

// Parses the LYRX text. This build has no LYRX document model, so every text yields no document.
PreparedLyrxImport prepareLyrxImport(const std::string& xml);

// The prepared sessions between the two calls of an import, by session id. Storing drops every
// session older than `kMaxAgeNs`; taking removes the session.
constexpr int64_t kLyrxSessionMaxAgeNs = 300'000'000'000;
void storeLyrxSession(const std::string& id, PreparedLyrxImport prepared);
bool takeLyrxSession(const std::string& id, PreparedLyrxImport& out);
// For tests: stores with the given clock reading (nanoseconds) instead of the monotonic clock.
void storeLyrxSessionAt(const std::string& id, PreparedLyrxImport prepared, int64_t nowNs);

// Queues the import of a prepared document on the handler task manager. Without a document the
// task finishes with status 0 and an "error" diagnostic.
void submitLyrxImportTask(PreparedLyrxImport prepared, ImageKeyMap keys, vexa::Point dropPoint, bool asSlide,
                          ImportResultCallback callback);

}  // namespace importer
