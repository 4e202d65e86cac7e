// Writes the sample front end's document: the small sample document of the engine's document
// tests (a document, two pages, frames with fills, a vector, an instance) as a Kiwi Message,
// zstd-compressed.
//
//   tovra_sample_document OUTPUT.zst

#include <zstd.h>

#include <cstdio>
#include <vector>

#include "dataproc/tests/support/version_documents.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tovra_sample_document OUTPUT.zst\n");
    return 2;
  }
  const dataproc::testing::SampleDocument doc = dataproc::testing::sampleDocument();
  const std::vector<uint8_t> plain = dataproc::testing::versionMessage(doc.changes, doc.blobs);
  if (plain.empty()) {
    std::fprintf(stderr, "tovra_sample_document: the document does not encode\n");
    return 1;
  }
  std::vector<uint8_t> packed(ZSTD_compressBound(plain.size()));
  const size_t size = ZSTD_compress(packed.data(), packed.size(), plain.data(), plain.size(), 3);
  if (ZSTD_isError(size)) {
    std::fprintf(stderr, "tovra_sample_document: %s\n", ZSTD_getErrorName(size));
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  const bool written = file != nullptr && std::fwrite(packed.data(), 1, size, file) == size;
  if (file != nullptr && std::fclose(file) != 0) return 1;
  if (!written) {
    std::fprintf(stderr, "tovra_sample_document: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
