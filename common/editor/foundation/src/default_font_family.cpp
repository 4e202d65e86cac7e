#include "foundation/src/default_font_family.h"

namespace foundation {

std::shared_ptr<Schema::FontName> DefaultFontFamily() {
  auto font = std::make_shared<Schema::FontName>();
  font->set_family("Sarasa Gothic SC");
  font->set_style("Regular");
  font->set_postscriptName("Sarasa-Gothic-SC-Regular");
  return font;
}

}  // namespace foundation
