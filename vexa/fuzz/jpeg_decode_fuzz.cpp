// Decodes arbitrary bytes with the JpegCodec (header, full-size and box-filtered reads).
#include "vexa/fuzz/codec_fuzz_common.h"
#include "vexa/src/codec/jpeg_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexa::fuzz::decodeAll(data, size, [](std::shared_ptr<vexa::Data> bytes) {
    return vexa::JpegCodec::MakeFrom(std::move(bytes));
  });
  return 0;
}
