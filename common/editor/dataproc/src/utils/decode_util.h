#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "schema_gen/schema_fwd.h"

namespace dataproc {

// The peer's binary schema, held for the whole process and passed to every decoder so that fields
// this build does not know are skipped by the peer's definitions. Main thread only: it is replaced
// and read without a lock.

// Parses a new binary schema (the bytes may be freed after the call) and makes it current. An
// empty or unparsable buffer is logged and keeps the current schema.
bool setBinarySchema(const uint8_t* data, size_t size);
// The current schema, or null before the first successful set.
const Schema::BinarySchema* currentBinarySchema();

// Decodes a Message from zstd-compressed or plain Kiwi bytes. Compressed bytes are read through the
// decompressing stream buffer; when that cannot start or the decode fails, the whole frame is
// inflated once and decoded again. Null on failure (logged, except for plain bytes).
std::shared_ptr<Schema::Message> decodeMessage(const uint8_t* data, size_t size);
// Decodes a Message from plain Kiwi bytes; null on failure, without a log line.
std::shared_ptr<Schema::Message> decodeMessageBytes(const uint8_t* data, size_t size);
// Decodes one NodeChange from plain Kiwi bytes; null on failure (logged).
std::shared_ptr<Schema::NodeChange> decodeNodeChange(const uint8_t* data, size_t size);

}  // namespace dataproc
