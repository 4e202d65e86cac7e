#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace vexa {

// A cairo face over the same font file with FreeType's default hinting (as the scaler loads its
// outlines) and grey anti-aliasing.
class CairoFont {
 public:
  explicit CairoFont(const char* path) {
    FT_Init_FreeType(&library_);
    FT_New_Face(library_, path, 0, &face_);
    cairoFace_ = cairo_ft_font_face_create_for_ft_face(face_, FT_LOAD_DEFAULT);
  }
  ~CairoFont() {
    cairo_font_face_destroy(cairoFace_);
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  void apply(cairo_t* cr, float size) const {
    cairo_set_font_face(cr, cairoFace_);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  cairo_font_face_t* cairoFace_ = nullptr;
};

}  // namespace vexa
