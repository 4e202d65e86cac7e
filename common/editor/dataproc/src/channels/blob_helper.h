#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

// Walks a node change and resolves or extracts every blob record (vector network, path commands,
// glyph commands) it holds at any depth: the walk of each message type is generated from the
// document schema, so every field that can lead to a blob record is visited. Field values are
// shared (by other node changes and the entity pools), so the walk never writes into one: it
// copies each value on the way down to a changed record and stores the copies through the
// setters. Only the node change handed to nodeChange() is changed in place.
//
// Resolving sets each record's bytes to the blob at its index (shared with the list, never
// written through) and keeps the index. An index outside the list is reported and the record left
// as it is; the list is never read outside its bounds. Extracting appends each record's bytes to
// the list (equal bytes share one entry), clears them and sets the index; a record without bytes
// is reported. ok() turns false on the first report.
class BlobWalk {
 public:
  using BytesPtr = std::shared_ptr<std::vector<uint8_t>>;
  // What a blob record becomes: its new bytes (null once extracted) and, when extracting, its index.
  struct LeafChange {
    BytesPtr bytes;
    std::optional<uint32_t> index;
  };

  // Resolve over a read-only list.
  explicit BlobWalk(const BlobList& blobs) : read_(&blobs) {}
  // Extract into a list that grows.
  explicit BlobWalk(BlobList* blobs) : read_(blobs), write_(blobs) {}

  bool ok() const { return ok_; }

  void nodeChange(Schema::NodeChange& change);
  // The change of one blob record with that index and those bytes; none when it stays as it is.
  std::optional<LeafChange> leaf(const uint32_t* index, const BytesPtr& bytes, const char* missing);

 private:
  // The bytes of the blob at `index` (sharing the blob), or null after reporting.
  BytesPtr blobAt(uint32_t index);
  uint32_t appendBytes(const BytesPtr& bytes);

  const BlobList* read_;
  BlobList* write_ = nullptr;
  bool ok_ = true;
};

// Resolves the blob indices inside a freshly decoded value of a type that holds blob records
// (paints, text data, effects, variable data, component data and the others a node change field
// can hold), at any depth. The value (or list element) is replaced by a resolved copy when a
// record in it changed. False when an index was out of range (reported).
template <class T>
bool resolve_value_blobs(const BlobList& blobs, std::shared_ptr<T>& value);
template <class T>
bool resolve_value_blobs(const BlobList& blobs, std::vector<std::shared_ptr<T>>& values);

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
