#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "schema_gen/schema_fwd.h"

namespace dataproc {

// Vector networks, path commands and glyph commands travel out of line in Kiwi messages: the
// message carries a list of blobs and each record holds its blob's index in that list. In memory a
// record holds the bytes themselves. Resolving turns indices into bytes right after a message is
// decoded; extracting moves the bytes back into a list before a message is stored for resending.
using BlobList = std::vector<std::shared_ptr<Schema::Blob>>;

// What append_blob answers for a null blob, which it does not append.
inline constexpr uint32_t kNoBlobIndex = 0xFFFFFFFFu;

// Walks a node change (or one of its records) and resolves or extracts every blob of a vector
// network, a path or a glyph it reaches. Field values of a node change are shared, so the walk
// never writes into one: it copies the value, works on the copy and stores the copy through the
// field's setter when a record in it changed. Record methods work in place on the record given.
//
// Resolving sets each record's bytes to the blob at its index (shared with the list, never
// written through) and keeps the index. An index outside the list is reported and the record left
// as it is; the list is never read outside its bounds. Extracting appends each record's bytes to
// the list (equal bytes share one entry), clears them and sets the index; a record without bytes
// is reported. ok() turns false on the first report.
class BlobWalk {
 public:
  // Resolve over a read-only list.
  explicit BlobWalk(const BlobList& blobs) : read_(&blobs) {}
  // Extract into a list that grows.
  explicit BlobWalk(BlobList* blobs) : read_(blobs), write_(blobs) {}

  bool ok() const { return ok_; }
  // Whether any record was changed since the last call; resets the mark.
  bool takeChanged();

  void nodeChange(Schema::NodeChange& change);
  void vectorData(Schema::VectorData& data);
  void paths(const std::vector<std::shared_ptr<Schema::Path>>& paths);
  void glyphs(const std::vector<std::shared_ptr<Schema::Glyph>>* glyphs);
  void textData(const Schema::TextData* text);
  void derivedTextData(const Schema::DerivedTextData* text);
  void componentData(const Schema::ComponentData& data);
  void actions(const std::vector<std::shared_ptr<Schema::PrototypeAction>>* actions);
  void effect(const Schema::Effect& effect);
  void paint(const Schema::Paint& paint);
  void layoutGrid(const Schema::LayoutGrid& grid);
  void responsiveVariant(const Schema::ResponsiveTextStyleVariant& variant);
  void variableData(const Schema::VariableData* data);
  void variableValue(const Schema::VariableAnyValue* value);
  void variableMap(const Schema::VariableDataMap& map);
  void propAssignment(const Schema::ComponentPropAssignment& assignment);
  void propDef(const Schema::ComponentPropDef& def);
  void widgetHoverStyle(const Schema::WidgetHoverStyle& style);

 private:
  using BytesPtr = std::shared_ptr<std::vector<uint8_t>>;
  // The bytes of the blob at `index` (sharing the blob), or null after reporting.
  BytesPtr blobAt(uint32_t index);
  uint32_t appendBytes(const BytesPtr& bytes);
  // One record of any kind that holds a blob index and its bytes; `missing` is the report of a
  // record without bytes on extraction.
  template <class Record>
  void leaf(Record& record, const uint32_t* (Record::*index)() const, void (Record::*setIndex)(uint32_t),
            BytesPtr (Record::*bytes)() const, void (Record::*setBytes)(BytesPtr), const char* missing);
  void report();

  const BlobList* read_;
  BlobList* write_ = nullptr;
  bool ok_ = true;
  bool changed_ = false;
};

// Resolves every blob index of the node change, nested node changes included. False when an
// index was out of range (reported); the node change is then not fit to use.
bool resolve_node_change_blobs(const BlobList& blobs, Schema::NodeChange& change);
// Resolves the blobs of each node change and drops (with a warning) those that refer outside the
// list; answers how many were dropped.
size_t resolve_node_changes_blobs(const BlobList& blobs,
                                  std::vector<std::shared_ptr<Schema::NodeChange>>& changes);
// Moves every blob of the node change into the list. False when a record had no bytes (reported).
bool extract_node_change_blobs(BlobList& blobs, Schema::NodeChange& change);
// The position of the blob in the list, appending it unless the same blob or one with equal bytes
// is there already. A null blob is reported and answers kNoBlobIndex.
uint32_t append_blob(BlobList& blobs, const std::shared_ptr<Schema::Blob>& blob);

}  // namespace dataproc
