#include "vexa/src/gpu/coord_transform.h"

#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {

Matrix CoordTransform::getTotalMatrix() const {
  auto combined = matrix;
  if (textureProxy == nullptr) return combined;
  auto view = textureProxy->getTextureView();
  if (view == nullptr) return combined;
  const auto scale = view->getTextureCoord(1, 1);
  combined.postScale(scale.x, scale.y);
  if (view->origin() == ImageOrigin::BottomLeft) {
    combined.postScale(1, -1);
    const auto translate = view->getTextureCoord(0, static_cast<float>(view->height()));
    combined.postTranslate(translate.x, translate.y);
  }
  return combined;
}

}  // namespace vexa
