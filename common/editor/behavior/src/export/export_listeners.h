#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "schema_gen/schema.h"

namespace behavior {

// One exported file: its encoded bytes in a malloc'd block (so the bridge's buffer table can take
// it over without a copy), its pixel size and two texts (format and name). The item frees a block
// nobody took.
struct DataExportItem {
  DataExportItem() = default;
  DataExportItem(const DataExportItem&) = delete;
  DataExportItem& operator=(const DataExportItem&) = delete;
  ~DataExportItem() { std::free(data); }
  // Copies `length` bytes into a new block; false when the heap refuses.
  bool assign(const void* bytes, uint64_t length);

  void* data = nullptr;
  uint64_t size = 0;
  uint64_t width = 0;
  uint64_t height = 0;
  std::string format;
  std::string name;
};

using DataExportItems = std::vector<std::shared_ptr<DataExportItem>>;
// Called by the exporters with their results, once or several times, on any thread.
using ExportCallback = std::function<void(const DataExportItems&)>;

// The options an image export request carries beside its per-node settings; the exporters
// interpret them.
struct ExportImageOptions {
  uint8_t optionA = 0;
  uint8_t optionB = 0;
  uint8_t optionC = 0;
  std::shared_ptr<Schema::Vector> pointA;
  std::shared_ptr<Schema::Vector> pointB;
  std::vector<uint32_t> values;
};

// Node id text -> that node's export settings, in request order.
using ExportImageRequests =
    std::unordered_map<std::string, std::vector<std::shared_ptr<Schema::ExportSettings>>>;

struct DocumentExportSettings {
  std::optional<uint8_t> type;
  std::optional<uint8_t> customDocumentType;
  std::vector<uint32_t> values;
  std::vector<std::string> nodeIds;
  uint8_t sortBy = 0;
  uint8_t quality = 1;
  int32_t scale = 0;
  uint8_t layoutMode = 0;
};

class ExportListener {
 public:
  virtual ~ExportListener() = default;
  virtual void exportImages(const ExportImageRequests& requests, const ExportImageOptions& options,
                            const ExportCallback& callback) = 0;
  virtual void exportDocuments(const DocumentExportSettings& settings, const ExportCallback& callback) = 0;
};

// The exporters registered with the editor; each request goes to every listener in registration
// order.
class ExportListenerList {
 public:
  void addListener(std::shared_ptr<ExportListener> listener);
  void removeListener(const std::shared_ptr<ExportListener>& listener);
  // Nothing happens for an empty callback.
  void exportImages(const ExportImageRequests& requests, const ExportImageOptions& options,
                    const ExportCallback& callback) const;
  void exportDocuments(const DocumentExportSettings& settings, const ExportCallback& callback) const;

 private:
  std::vector<std::shared_ptr<ExportListener>> snapshot() const;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ExportListener>> listeners_;
};

}  // namespace behavior

namespace textcore {
class FontResourceAdapter;
}  // namespace textcore

namespace behavior {

// The logic module's holder of the exporters and the font records, as the bridge reaches them.
struct ExportResourceHolder {
  std::shared_ptr<ExportListenerList> exportListeners;
  std::shared_ptr<textcore::FontResourceAdapter> fontAdapter;
};

}  // namespace behavior
