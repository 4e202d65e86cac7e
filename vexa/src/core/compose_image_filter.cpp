#include "vexa/src/core/compose_image_filter.h"

#include "vexa/src/core/filter_image.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/point.h"

namespace vexa {
namespace {

void AppendFlattened(std::vector<std::shared_ptr<ImageFilter>>* list, std::shared_ptr<ImageFilter> filter) {
  if (filter == nullptr) {
    return;
  }
  if (filter->type() == ImageFilter::Type::Compose) {
    const auto& inner = static_cast<const ComposeImageFilter&>(*filter).filters();
    list->insert(list->end(), inner.begin(), inner.end());
    return;
  }
  list->push_back(std::move(filter));
}

}  // namespace

std::shared_ptr<ImageFilter> ComposeImageFilter::Make(std::shared_ptr<ImageFilter> first,
                                                      std::shared_ptr<ImageFilter> second) {
  if (second == nullptr) {
    return first;
  }
  if (first == nullptr) {
    return second;
  }
  std::vector<std::shared_ptr<ImageFilter>> list;
  AppendFlattened(&list, std::move(first));
  AppendFlattened(&list, std::move(second));
  return std::make_shared<ComposeImageFilter>(std::move(list));
}

std::shared_ptr<ImageFilter> ComposeImageFilter::MakeFromList(
    std::vector<std::shared_ptr<ImageFilter>> filters) {
  std::vector<std::shared_ptr<ImageFilter>> list;
  for (auto& filter : filters) {
    AppendFlattened(&list, std::move(filter));
  }
  if (list.empty()) {
    return nullptr;
  }
  if (list.size() == 1) {
    return std::move(list.front());
  }
  return std::make_shared<ComposeImageFilter>(std::move(list));
}

Rect ComposeImageFilter::onFilterBounds(const Rect& rect, MapDirection direction) const {
  Rect bounds = rect;
  if (direction == MapDirection::Forward) {
    for (const auto& filter : filters_) {
      bounds = filter->filterBounds(bounds, direction);
    }
  } else {
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
      bounds = (*it)->filterBounds(bounds, direction);
    }
  }
  return bounds;
}

FragmentProcessor* ComposeImageFilter::asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                                           const SamplingOptions& sampling,
                                                           SrcRectConstraint constraint,
                                                           const Matrix* uvMatrix) const {
  auto image = std::move(source);
  Point offset = {0, 0};
  for (const auto& filter : filters_) {
    if (image == nullptr) return nullptr;
    Point filterOffset = {0, 0};
    image = FilterImage::MakeFrom(std::move(image), filter, &filterOffset);
    offset.x += filterOffset.x;
    offset.y += filterOffset.y;
  }
  if (image == nullptr) return nullptr;
  auto matrix = Matrix::MakeTrans(-offset.x, -offset.y);
  if (uvMatrix != nullptr) matrix.preConcat(*uvMatrix);
  return image->makeFragmentProcessor(args, TileMode::Decal, TileMode::Decal, sampling, constraint, &matrix);
}

}  // namespace vexa
