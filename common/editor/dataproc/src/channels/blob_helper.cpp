#include "dataproc/src/channels/blob_helper.h"

#include <cstring>

#include "absl/log/log.h"
#include "dataproc_gen/blob_walk_types.inc"
#include "schema_gen/schema.h"

namespace dataproc {

namespace {

bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The walk of every message type that holds blob records, one `fields` per type (generated), and
// the copy-on-change steps around it.
struct BlobWalkFields {
  // A type without blob records: nothing to walk.
  template <class T, class Own>
  static void fields(BlobWalk&, const T&, Own&&) {}
#define TOVRA_DECLARE_FIELDS(T) \
  template <class Own>          \
  static void fields(BlobWalk& w, const ::Schema::T& value, Own&& own);
  TOVRA_BLOB_WALK_TYPES(TOVRA_DECLARE_FIELDS)
#undef TOVRA_DECLARE_FIELDS

  // A copy of the value with its changed records, or null when nothing in it changed.
  template <class T>
  static std::shared_ptr<T> walked(BlobWalk& w, const T& value) {
    std::shared_ptr<T> copy;
    fields(w, value, [&]() -> T& {
      if (!copy) copy = std::make_shared<T>(value);
      return *copy;
    });
    return copy;
  }

  // A copy of the list with changed elements replaced by their walked copies, or none.
  template <class T>
  static std::optional<std::vector<std::shared_ptr<T>>> walkedList(
      BlobWalk& w, const std::vector<std::shared_ptr<T>>& list) {
    std::optional<std::vector<std::shared_ptr<T>>> out;
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i]) continue;
      if (auto copy = walked(w, *list[i])) {
        if (!out) out = list;
        (*out)[i] = std::move(copy);
      }
    }
    return out;
  }
};

#include "dataproc_gen/blob_walk.inc"

}  // namespace

BlobWalk::BytesPtr BlobWalk::blobAt(uint32_t index) {
  if (index >= read_->size() || !(*read_)[index]) {
    LOG(ERROR) << "blob index out of range, index: " << index << ", blobs size: " << read_->size();
    ok_ = false;
    return nullptr;
  }
  const std::shared_ptr<Schema::Blob>& blob = (*read_)[index];
  // Shares the blob: the record's bytes live as long as it needs them and are never copied.
  return std::shared_ptr<std::vector<uint8_t>>(blob, const_cast<std::vector<uint8_t>*>(&blob->bytes()));
}

uint32_t BlobWalk::appendBytes(const BytesPtr& bytes) {
  for (size_t i = 0; i < write_->size(); ++i) {
    const auto& entry = (*write_)[i];
    if (!entry) continue;
    bool sameOwner = !bytes.owner_before(entry) && !entry.owner_before(bytes);
    if (sameOwner || sameBytes(entry->bytes(), *bytes)) return uint32_t(i);
  }
  auto blob = std::make_shared<Schema::Blob>();
  blob->set_bytes(*bytes);
  write_->push_back(std::move(blob));
  return uint32_t(write_->size() - 1);
}

std::optional<BlobWalk::LeafChange> BlobWalk::leaf(const uint32_t* index, const BytesPtr& bytes,
                                                   const char* missing) {
  if (!write_) {
    if (!index) return std::nullopt;
    BytesPtr resolved = blobAt(*index);
    if (!resolved) return std::nullopt;
    return LeafChange{std::move(resolved), std::nullopt};
  }
  if (!bytes) {
    LOG(ERROR) << missing;
    ok_ = false;
    return std::nullopt;
  }
  return LeafChange{nullptr, appendBytes(bytes)};
}

void BlobWalk::nodeChange(Schema::NodeChange& change) {
  BlobWalkFields::fields(*this, change, [&]() -> Schema::NodeChange& { return change; });
}

template <class T>
bool resolve_value_blobs(const BlobList& blobs, std::shared_ptr<T>& value) {
  if (!value) return true;
  BlobWalk walk(blobs);
  if (auto copy = BlobWalkFields::walked(walk, *value)) value = std::move(copy);
  return walk.ok();
}

template <class T>
bool resolve_value_blobs(const BlobList& blobs, std::vector<std::shared_ptr<T>>& values) {
  BlobWalk walk(blobs);
  if (auto copy = BlobWalkFields::walkedList(walk, values)) values = std::move(*copy);
  return walk.ok();
}

#define TOVRA_INSTANTIATE(T)                                                                  \
  template bool resolve_value_blobs<Schema::T>(const BlobList&, std::shared_ptr<Schema::T>&); \
  template bool resolve_value_blobs<Schema::T>(const BlobList&, std::vector<std::shared_ptr<Schema::T>>&);
TOVRA_BLOB_WALK_TYPES(TOVRA_INSTANTIATE)
#undef TOVRA_INSTANTIATE

bool resolve_node_change_blobs(const BlobList& blobs, Schema::NodeChange& change) {
  BlobWalk walk(blobs);
  walk.nodeChange(change);
  return walk.ok();
}

size_t resolve_node_changes_blobs(const BlobList& blobs,
                                  std::vector<std::shared_ptr<Schema::NodeChange>>& changes) {
  size_t kept = 0;
  for (auto& change : changes) {
    if (change && !resolve_node_change_blobs(blobs, *change)) continue;
    changes[kept++] = std::move(change);
  }
  size_t dropped = changes.size() - kept;
  changes.resize(kept);
  if (dropped) LOG(WARNING) << "dropped " << dropped << " node changes that refer to blobs outside the list";
  return dropped;
}

bool extract_node_change_blobs(BlobList& blobs, Schema::NodeChange& change) {
  BlobWalk walk(&blobs);
  walk.nodeChange(change);
  return walk.ok();
}

uint32_t append_blob(BlobList& blobs, const std::shared_ptr<Schema::Blob>& blob) {
  if (!blob) {
    LOG(ERROR) << "append_blob: blob != nullptr failed, nothing appended";
    return kNoBlobIndex;
  }
  for (size_t i = 0; i < blobs.size(); ++i) {
    if (blobs[i] == blob || (blobs[i] && sameBytes(blobs[i]->bytes(), blob->bytes()))) return uint32_t(i);
  }
  blobs.push_back(blob);
  return uint32_t(blobs.size() - 1);
}

}  // namespace dataproc
