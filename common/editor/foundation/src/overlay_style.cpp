#include "foundation/src/overlay_style.h"

#include "foundation/src/default_font_family.h"

namespace foundation {

const OverlayStyle& overlayStyle() {
  static const OverlayStyle style = [] {
    OverlayStyle s;
    s.label.font = DefaultFontFamily();
    s.sizeLabel.font = DefaultFontFamily();
    return s;
  }();
  return style;
}

}  // namespace foundation
