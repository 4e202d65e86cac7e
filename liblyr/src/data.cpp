#include "liblyr/src/data.h"

namespace lyrx {

std::shared_ptr<Data> Data::MakeAdopted(uint8_t* bytes, uint64_t size) {
  if (bytes == nullptr || size == 0) return nullptr;
  std::unique_ptr<uint8_t[]> guard(bytes);  // frees the array if allocating the object throws
  Data* data = new Data(bytes, size);
  guard.release();
  // On failure to allocate the control block, shared_ptr deletes the object (and so the array).
  return std::shared_ptr<Data>(data);
}

Data::~Data() {
  delete[] bytes_;
}

}  // namespace lyrx
