#include "vexa/src/text/system_font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <mutex>

namespace vexa {
namespace {

struct Word {
  const char* text;
  int value;
};

constexpr Word kWeightWords[] = {
    {"thin", 100},       {"hairline", 100}, {"w1", 100},         {"extralight", 200}, {"ultralight", 200},
    {"w2", 200},         {"light", 300},    {"w3", 300},         {"book", 350},       {"normal", 400},
    {"plain", 400},      {"roman", 400},    {"standard", 400},   {"w4", 400},         {"r", 400},
    {"regular", 400},    {"medium", 500},   {"w5", 500},         {"semi", 600},       {"semibold", 600},
    {"demibold", 600},   {"w6", 600},       {"bold", 700},       {"w7", 700},         {"extra", 800},
    {"extrabold", 800},  {"ultra", 800},    {"ultrabold", 800},  {"w8", 800},         {"black", 900},
    {"heavy", 900},      {"w9", 900},       {"extrablack", 950}, {"ultrablack", 950}, {"extraheavy", 950},
    {"ultraheavy", 950}, {"w10", 950},
};
constexpr Word kWidthWords[] = {
    {"ultracondensed", 1}, {"extracondensed", 2}, {"condensed", 3},    {"narrow", 3},
    {"semicondensed", 4},  {"normal", 5},         {"semiexpanded", 6}, {"expanded", 7},
    {"extraexpanded", 8},  {"ultraexpanded", 9},
};
constexpr Word kSlantWords[] = {{"upright", 0}, {"italic", 2}, {"oblique", 1}};

template <size_t N>
bool FindWord(const Word (&table)[N], const std::string& word, int* value) {
  for (const Word& entry : table) {
    if (word == entry.text) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

constexpr int kWeightByClass[] = {100, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950};
constexpr int kStretchByClass[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr int kStyleBySlant[] = {0, 2, 1};

// fontconfig's width scale for stretch classes 1..9.
constexpr int kFcWidthByStretch[] = {
    FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
    FC_WIDTH_SEMICONDENSED,  FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
    FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,  FC_WIDTH_ULTRAEXPANDED};

std::mutex& FontconfigLock() {
  // fontconfig's default configuration is not safe to initialise from two threads at once.
  static auto* lock = new std::mutex();
  return *lock;
}

}  // namespace

FontMatchStyle ParseFontStyleName(const std::string& styleName) {
  FontMatchStyle result;
  std::string lower = styleName;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  size_t start = 0;
  while (start <= lower.size()) {
    size_t end = lower.find(' ', start);
    if (end == std::string::npos) {
      end = lower.size();
    }
    std::string word = lower.substr(start, end - start);
    if (!word.empty()) {
      int value = 0;
      if (FindWord(kWeightWords, word, &value)) {
        result.weight = value;
      }
      if (FindWord(kWidthWords, word, &value)) {
        result.stretch = value;
      }
      if (FindWord(kSlantWords, word, &value)) {
        result.style = value;
      }
    }
    start = end + 1;
  }
  return result;
}

FontMatchStyle FontStyleToMatchStyle(FontStyle style) {
  FontMatchStyle result;
  if (style.weight() >= 0 && style.weight() <= 10) {
    result.weight = kWeightByClass[style.weight()];
  }
  if (style.width() >= 0 && style.width() <= 8) {
    result.stretch = kStretchByClass[style.width()];
  }
  if (style.slant() >= 0 && style.slant() <= 2) {
    result.style = kStyleBySlant[style.slant()];
  }
  return result;
}

std::shared_ptr<Typeface> SystemFontLookup(const std::string& family, int weight, int stretch, int style) {
  if (family.empty()) {
    return nullptr;
  }
  std::string filePath;
  int faceIndex = 0;
  {
    std::lock_guard<std::mutex> lock(FontconfigLock());
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr) {
      return nullptr;
    }
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
      return nullptr;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    int width = kFcWidthByStretch[(stretch >= 1 && stretch <= 9 ? stretch : 5) - 1];
    FcPatternAddInteger(pattern, FC_WIDTH, width);
    int slant = style == 2 ? FC_SLANT_ITALIC : style == 1 ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN;
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
      return nullptr;
    }
    // fontconfig always answers with some font; only a font that itself carries the family name
    // (in any of its languages) is the one asked for.
    bool sameFamily = false;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
        sameFamily = true;
        break;
      }
    }
    FcChar8* file = nullptr;
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
      filePath = reinterpret_cast<const char*>(file);
      int index = 0;
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
        // The low 16 bits are the face; the high bits name a named instance of a variable font.
        faceIndex = index & 0xFFFF;
      }
    }
    FcPatternDestroy(match);
  }
  if (filePath.empty()) {
    return nullptr;
  }
  return Typeface::MakeFromPath(filePath, faceIndex);
}

std::shared_ptr<Typeface> Typeface::MakeFromName(const std::string& family, const std::string& styleName) {
  FontMatchStyle style = ParseFontStyleName(styleName);
  return SystemFontLookup(family, style.weight, style.stretch, style.style);
}

std::shared_ptr<Typeface> Typeface::MakeFromName(const std::string& family, FontStyle fontStyle) {
  FontMatchStyle style = FontStyleToMatchStyle(fontStyle);
  return SystemFontLookup(family, style.weight, style.stretch, style.style);
}

}  // namespace vexa
