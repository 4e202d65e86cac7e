#pragma once

#include <memory>

#include "vexa/src/core/point.h"

namespace vexa {

class ColorSpace;
class Image;
class Picture;

// The picture as an image of its bounds rounded outwards to whole pixels; `offset` receives where
// the image's top-left corner lies in the picture's coordinates. Null without a picture or image.
std::shared_ptr<Image> MakePictureImageAtOrigin(std::shared_ptr<Picture> picture, Point* offset,
                                                std::shared_ptr<ColorSpace> colorSpace);

}  // namespace vexa
