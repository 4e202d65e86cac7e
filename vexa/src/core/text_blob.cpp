#include "vexa/src/core/text_blob.h"

#include "vexa/src/core/utf.h"

namespace vexa {

int FloatsPerGlyph(GlyphPositioning positioning) {
  static constexpr int kFloats[5] = {0, 1, 2, 4, 6};
  auto index = static_cast<uint32_t>(positioning);
  return index < 5 ? kFloats[index] : 0;
}

TextBlob::TextBlob(std::vector<TextRun> runs, const Rect* bounds) : runs_(std::move(runs)) {
  if (bounds != nullptr) {
    bounds_.store(new Rect(*bounds), std::memory_order_release);
  }
}

TextBlob::~TextBlob() {
  delete bounds_.exchange(nullptr);
}

Rect TextBlob::getBounds() const {
  if (Rect* cached = bounds_.load(std::memory_order_acquire)) {
    return *cached;
  }
  Rect bounds;
  for (GlyphRunIterator it(this); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    for (size_t i = 0; i < run.glyphCount; ++i) {
      float x = 0;
      float y = run.y;
      switch (run.positioning) {
        case GlyphPositioning::Horizontal:
          x = run.positions[i];
          break;
        case GlyphPositioning::Point:
          x = run.positions[2 * i];
          y = run.positions[2 * i + 1];
          break;
        case GlyphPositioning::RSXform:
          x = run.positions[4 * i + 2];
          y = run.positions[4 * i + 3];
          break;
        case GlyphPositioning::Matrix:
          x = run.positions[6 * i + 2];
          y = run.positions[6 * i + 5];
          break;
        case GlyphPositioning::Default:
          break;
      }
      Rect glyph = run.font.getBounds(run.glyphs[i]);
      glyph.offset(x, y);
      bounds.join(glyph);
    }
  }
  auto* fresh = new Rect(bounds);
  Rect* expected = nullptr;
  if (!bounds_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
    delete fresh;
    return *expected;
  }
  return bounds;
}

std::shared_ptr<TextBlob> TextBlob::MakeFrom(const std::string& text, const Font& font) {
  if (font.getTypeface() == nullptr) {
    return nullptr;
  }
  std::vector<uint16_t> glyphs;
  std::vector<float> advances;
  glyphs.reserve(text.size());
  advances.reserve(text.size());
  bool missing = false;
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  while (cursor < end) {
    int32_t unichar = UTF::NextUTF8(&cursor, end);
    uint16_t glyph = unichar < 0 ? 0 : font.getGlyphID(unichar);
    if (glyph != 0) {
      glyphs.push_back(glyph);
      advances.push_back(font.getAdvance(glyph));
    } else {
      advances.push_back(font.getSize() * 0.5f);
      missing = true;
    }
  }
  if (glyphs.empty()) {
    return nullptr;
  }
  TextBlobBuilder builder;
  if (!missing) {
    auto buffer = builder.allocRun(font, glyphs.size(), 0, 0);
    std::copy(glyphs.begin(), glyphs.end(), buffer.glyphs);
    return builder.build();
  }
  auto buffer = builder.allocRunPosH(font, glyphs.size(), 0);
  std::copy(glyphs.begin(), glyphs.end(), buffer.glyphs);
  // Second pass: every character advances x, but only those with glyphs take a position.
  float x = 0;
  size_t glyphIndex = 0;
  size_t charIndex = 0;
  cursor = text.data();
  while (cursor < end) {
    int32_t unichar = UTF::NextUTF8(&cursor, end);
    uint16_t glyph = unichar < 0 ? 0 : font.getGlyphID(unichar);
    if (glyph != 0) {
      buffer.positions[glyphIndex++] = x;
    }
    x += advances[charIndex++];
  }
  return builder.build();
}

std::shared_ptr<TextBlob> TextBlob::MakeFrom(const uint16_t glyphs[], const Point positions[], size_t count,
                                             const Font& font) {
  if (count == 0 || font.getTypeface() == nullptr || glyphs == nullptr || positions == nullptr) {
    return nullptr;
  }
  TextBlobBuilder builder;
  auto buffer = builder.allocRunPos(font, count);
  for (size_t i = 0; i < count; ++i) {
    buffer.glyphs[i] = glyphs[i];
    buffer.positions[2 * i] = positions[i].x;
    buffer.positions[2 * i + 1] = positions[i].y;
  }
  return builder.build();
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocInternal(const Font& font, size_t count,
                                                          GlyphPositioning positioning, float x, float y) {
  if (count == 0) {
    return {};
  }
  TextRun run;
  run.font = font;
  run.positioning = positioning;
  run.glyphCount = static_cast<uint32_t>(count);
  run.x = x;
  run.y = y;
  run.glyphs.resize(count);
  run.positions.resize(count * static_cast<size_t>(FloatsPerGlyph(positioning)));
  runs_.push_back(std::move(run));
  TextRun& stored = runs_.back();
  return {stored.glyphs.data(), stored.positions.empty() ? nullptr : stored.positions.data()};
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRun(const Font& font, size_t count, float x, float y) {
  return allocInternal(font, count, GlyphPositioning::Default, x, y);
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRunPosH(const Font& font, size_t count, float y) {
  return allocInternal(font, count, GlyphPositioning::Horizontal, 0, y);
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRunPos(const Font& font, size_t count) {
  return allocInternal(font, count, GlyphPositioning::Point, 0, 0);
}

std::shared_ptr<TextBlob> TextBlobBuilder::build() {
  std::optional<Rect> bounds = bounds_;
  bounds_.reset();
  if (runs_.empty()) {
    return nullptr;
  }
  std::vector<TextRun> runs = std::move(runs_);
  runs_.clear();
  return std::shared_ptr<TextBlob>(new TextBlob(std::move(runs), bounds ? &*bounds : nullptr));
}

GlyphRunIterator::GlyphRunIterator(const TextBlob* blob) : blob_(blob) {
  if (blob_ != nullptr && blob_->runCount() > 0) {
    remaining_ = blob_->runCount();
    current_ = &blob_->runs()[0];
    load();
  }
}

void GlyphRunIterator::next() {
  if (current_ == nullptr) {
    return;
  }
  --remaining_;
  ++index_;
  if (remaining_ == 0) {
    current_ = nullptr;
    return;
  }
  current_ = &blob_->runs()[index_];
  load();
}

void GlyphRunIterator::load() {
  const TextRun& run = *current_;
  run_.font = run.font;
  run_.glyphCount = run.glyphCount;
  run_.glyphs = run.glyphs.data();
  run_.y = run.y;
  if (run.positioning != GlyphPositioning::Default) {
    run_.positioning = run.positioning;
    run_.positions = run.positions.data();
    return;
  }
  buffer_.assign(run.glyphCount, 0.0f);
  float x = run.x;
  for (uint32_t i = 0; i < run.glyphCount; ++i) {
    buffer_[i] = x;
    x += run.font.getAdvance(run.glyphs[i]);
  }
  run_.positioning = GlyphPositioning::Horizontal;
  run_.positions = buffer_.data();
}

}  // namespace vexa
