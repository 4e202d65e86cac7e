#include "vexa/src/gpu/data_source.h"

namespace vexa {

std::unique_ptr<DataSource<ImageBuffer>> ImageGeneratorSource::MakeFrom(
    std::shared_ptr<ImageGenerator> generator, bool tryHardware, bool asyncDecoding) {
  if (generator == nullptr) return nullptr;
  if (asyncDecoding && !generator->asyncSupport()) {
    auto buffer = generator->onMakeBuffer(tryHardware);
    if (buffer == nullptr) return nullptr;
    return std::make_unique<DataWrapper<ImageBuffer>>(std::move(buffer));
  }
  std::unique_ptr<DataSource<ImageBuffer>> source =
      std::make_unique<ImageGeneratorSource>(std::move(generator), tryHardware);
  if (asyncDecoding) return std::make_unique<AsyncDataSource<ImageBuffer>>(std::move(source));
  return source;
}

}  // namespace vexa
