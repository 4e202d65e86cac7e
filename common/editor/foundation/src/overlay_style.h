#pragma once

#include <cstdint>
#include <memory>

#include "schema_gen/schema.h"

namespace foundation {

// Colours are packed 0xAARRGGBB. Lengths and font sizes are in screen pixels: code that works
// in canvas units divides them by the current zoom scale.
struct OverlayPalette {
  uint32_t accent = 0xFF14CC52;      // selection, hover, titles, vector editing, rulers
  uint32_t accentHalf = 0x8014CC52;  // section and frame title layers
  uint32_t accentSoft = 0x3D14CC52;  // overlay drawing helper
  uint32_t accentFill = 0x1E14CC52;  // translucent fills of interaction overlays
  uint32_t measureRed = 0xFFE03F2D;  // measuring and auxiliary lines, min/max labels
  uint32_t editOrange = 0xFFF24822;  // overlay and vector-edit layers
  uint32_t editOrangeTranslucent = 0x99F24822;
  uint32_t secondarySelection = 0xFF9855ED;  // the second selection colour, beside the accent
  uint32_t sectionTitlePink = 0xFFFF99E0;
  uint32_t titlePink = 0xFFF531B3;
  uint32_t titleGreen = 0xFF0BB35B;
  uint32_t overlayMint = 0x599BD4B3;
  uint32_t white = 0xFFFFFFFF;  // label text and backgrounds
  uint32_t black = 0xFF000000;
  uint32_t editGrey = 0xFFCCCCCC;  // vector-edit layers
  uint32_t labelLightGrey = 0xFFE6E6E6;
  uint32_t labelDarkGrey = 0xFF2C2C2C;
  uint32_t labelShadeStrong = 0x4D000000;
  uint32_t labelShadeSoft = 0x1F000000;
  uint32_t labelHighlightFaint = 0x0FFFFFFF;
  uint32_t labelHighlight = 0x66FFFFFF;
};

struct OverlayLabelFont {
  std::shared_ptr<Schema::FontName> font;  // a default-font record of its own
  float fontSize = 11;
};

// The selection's size label ("W Fixed ", "H Hug ").
struct OverlaySizeLabel {
  std::shared_ptr<Schema::FontName> font;
  float fontSize = 12;
  uint32_t textColor = 0xFFFFFFFF;
  uint32_t backgroundColor = 0xFF14CC52;
  bool flag = false;
  float spacingSmall = 2;
  float spacingLarge = 4;
};

// The smart-select label; a receiver reads it too.
struct OverlaySmartSelectLabel {
  float fontSize = 12;
  float spacings[4] = {3, 2, 3, 6};
};

struct OverlayStyle {
  OverlayPalette palette;
  OverlayLabelFont label;
  OverlaySizeLabel sizeLabel;
  OverlaySmartSelectLabel smartSelectLabel;
  float gestureTolerance = 4;  // gesture dispatch, divided by the zoom scale
  float hitTolerance = 4;      // receivers, shape helpers, control delegates
  float hitSlop = 5;           // receivers, a vector-edit layer, the hit detector
  float coarseThreshold = 0.05f;
  float fineThreshold = 0.01f;
  float finestThreshold = 0.001f;
  int32_t receiverCount = 60;
  uint16_t rulerFlags = 1032;
  uint8_t rulerCounts[3] = {4, 1, 0};
};

// The process-wide table, built on first use (thread-safe) and never changed; its two font
// records are released at exit.
const OverlayStyle& overlayStyle();

}  // namespace foundation
