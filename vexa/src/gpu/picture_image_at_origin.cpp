#include "vexa/src/gpu/picture_image_at_origin.h"

#include "vexa/src/core/image.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_image.h"

namespace vexa {

std::shared_ptr<Image> MakePictureImageAtOrigin(std::shared_ptr<Picture> picture, Point* offset,
                                                std::shared_ptr<ColorSpace> colorSpace) {
  if (picture == nullptr) return nullptr;
  Rect bounds = picture->getBounds();
  bounds.roundOut();
  const auto matrix = Matrix::MakeTrans(-bounds.left, -bounds.top);
  auto image = PictureImage::Make(std::move(picture), static_cast<int>(bounds.width()),
                                  static_cast<int>(bounds.height()), &matrix, std::move(colorSpace));
  if (image != nullptr && offset != nullptr) *offset = Point{bounds.left, bounds.top};
  return image;
}

}  // namespace vexa
