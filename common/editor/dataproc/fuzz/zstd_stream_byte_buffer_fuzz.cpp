// The decompressing stream buffer under arbitrary input, two ways:
// - the input itself as a frame (usually malformed): every read must fail or succeed cleanly;
// - the input's tail compressed into a good frame and read beside a plain buffer over the same
//   bytes, by a read script taken from the input's head: every result and read position must match.
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dataproc/src/utils/byte_buffer_factory.h"
#include "dataproc/src/utils/zstd_stream_byte_buffer.h"
#include "dataproc/tests/support/read_kinds.h"
#include "kiwi/src/byte_buffer.h"

using dataproc::testing::Kind;
using dataproc::testing::readOne;

namespace {

void readUntilFailure(kiwi::ByteBuffer& bb, const uint8_t* script, size_t length) {
  for (int round = 0; round < 64; ++round) {
    bool any = false;
    for (size_t i = 0; i < length; ++i) {
      any |= readOne(bb, Kind(script[i] % dataproc::testing::kKindCount), script[i] / 10).rfind("ok", 0) == 0;
    }
    if (!any || length == 0) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t scriptLength = size < 2 ? 0 : std::min<size_t>(data[0] % 64, size - 1);
  const uint8_t* script = data + (size ? 1 : 0);

  if (auto bb = dataproc::createByteBuffer(data, size)) readUntilFailure(*bb, script, scriptLength);

  if (size < 1) return 0;
  const uint8_t* payload = script + scriptLength;
  size_t payloadSize = size - 1 - scriptLength;
  std::vector<uint8_t> frame(ZSTD_compressBound(payloadSize));
  size_t n = ZSTD_compress(frame.data(), frame.size(), payload, payloadSize, 1);
  if (ZSTD_isError(n)) abort();
  frame.resize(n);
  size_t chunk = size_t(4096) << (data[0] % 4);
  dataproc::ZstdStreamByteBuffer stream(frame.data(), frame.size(), chunk);
  if (!stream.valid()) return 0;  // an empty payload
  kiwi::ByteBuffer plain(payload, payloadSize);
  uint64_t pins = 0;
  for (int round = 0; round < 64 && scriptLength; ++round) {
    for (size_t i = 0; i < scriptLength; ++i) {
      uint8_t op = script[i];
      if (op >= 250) {
        // Pins at the read position never move back, so the window keeps what dataAt may ask.
        if (op & 1) {
          pins = stream.pin(stream.readIndex());
        } else if (pins) {
          pins = stream.unpin();
        }
        continue;
      }
      Kind kind = Kind(op % dataproc::testing::kKindCount);
      if (readOne(plain, kind, op / 10) != readOne(stream, kind, op / 10)) abort();
      if (plain.readIndex() != stream.readIndex()) abort();
    }
    if (plain.readIndex() >= payloadSize) break;
  }
  return 0;
}
