#include "vexa/src/core/text_blob.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "vexa/src/core/path.h"
#include "vexa/src/core/publish_once.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/core/utf.h"

namespace vexa {
namespace {

constexpr size_t kBlobHeaderSize = 16;
constexpr size_t kRunHeaderSize = 48;
constexpr float kNearlyZero = 1.0f / 4096;

// The record layout other code (and the drawing of stored blobs) relies on.
static_assert(sizeof(Font) == 24, "a font is its scaler-context pointer and two flags");
static_assert(sizeof(RunRecord) == kRunHeaderSize, "run header size");
static_assert(sizeof(TextBlob) == kBlobHeaderSize, "blob header size");

constexpr size_t Align4(size_t value) {
  return (value + 3) & ~size_t{3};
}
constexpr size_t Align8(size_t value) {
  return (value + 7) & ~size_t{7};
}

// Scale by the text size, then for faux italic a skew of -0.2 in x (x' = x - 0.2 y).
Matrix GlyphSpaceMatrix(const Font& font) {
  Matrix matrix = Matrix::MakeScale(font.getSize(), font.getSize());
  if (font.isFauxItalic()) {
    matrix.postSkew(-0.2f, 0);
  }
  return matrix;
}

}  // namespace

uint32_t ScalarsPerGlyph(GlyphPositioning positioning) {
  static constexpr uint32_t kScalars[5] = {0, 1, 2, 4, 6};
  auto index = static_cast<uint32_t>(positioning);
  return index < 5 ? kScalars[index] : 0;
}

size_t RunRecord::StorageSize(uint32_t count, GlyphPositioning positioning) {
  return Align8(kRunHeaderSize + Align4(size_t{2} * count) +
                size_t{4} * count * ScalarsPerGlyph(positioning));
}

uint16_t* RunRecord::glyphBuffer() const {
  return reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(this)) +
                                     kRunHeaderSize);
}

float* RunRecord::positionBuffer() const {
  return reinterpret_cast<float*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(this)) +
                                  kRunHeaderSize + Align4(size_t{2} * count_));
}

const RunRecord* RunRecord::next() const {
  return reinterpret_cast<const RunRecord*>(reinterpret_cast<const uint8_t*>(this) + storageSize());
}

void RunRecord::grow(uint32_t extra) {
  uint32_t oldCount = count_;
  float* oldPositions = positionBuffer();
  count_ = oldCount + extra;
  if (Align4(size_t{2} * count_) != Align4(size_t{2} * oldCount)) {
    std::memmove(positionBuffer(), oldPositions, size_t{4} * oldCount * ScalarsPerGlyph(positioning_));
  }
}

Matrix GlyphRun::getMatrix(size_t i) const {
  const float* p = positions;
  switch (positioning) {
    case GlyphPositioning::Default:
    case GlyphPositioning::Horizontal:
      return Matrix::MakeTrans(p[i], y);
    case GlyphPositioning::Point:
      return Matrix::MakeTrans(p[2 * i], p[2 * i + 1]);
    case GlyphPositioning::RSXform: {
      const float* x = p + 4 * i;
      return Matrix::MakeAll(x[0], -x[1], x[2], x[1], x[0], x[3], 0, 0, 1);
    }
    case GlyphPositioning::Matrix: {
      const float* m = p + 6 * i;
      return Matrix::MakeAll(m[0], m[1], m[2], m[3], m[4], m[5], 0, 0, 1);
    }
  }
  return Matrix::I();
}

Point GlyphRun::getPosition(size_t i) const {
  switch (positioning) {
    case GlyphPositioning::Default:
    case GlyphPositioning::Horizontal:
      return {positions[i], y};
    case GlyphPositioning::Point:
      return {positions[2 * i], positions[2 * i + 1]};
    default:
      return {0, 0};
  }
}

bool GlyphRun::hasAxisAlignedTransforms() const {
  constexpr float kNearlyZero = 1.0f / 4096.0f;
  auto nearlyZero = [](float value) { return std::fabs(value) <= kNearlyZero; };
  for (size_t i = 0; i < glyphCount; ++i) {
    if (positioning == GlyphPositioning::RSXform) {
      const float* x = positions + 4 * i;
      if (!nearlyZero(x[0]) && !nearlyZero(x[1])) return false;
      continue;
    }
    const Matrix m = getMatrix(i);
    const bool noSkew = nearlyZero(m.getSkewX()) && nearlyZero(m.getSkewY());
    const bool noScale = nearlyZero(m.getScaleX()) && nearlyZero(m.getScaleY());
    const bool scales = !nearlyZero(m.getScaleX()) && !nearlyZero(m.getScaleY());
    const bool skews = !nearlyZero(m.getSkewX()) && !nearlyZero(m.getSkewY());
    if (!(noSkew && scales) && !(noScale && skews)) return false;
  }
  return true;
}

// Blob ------------------------------------------------------------------------------------------

TextBlob::TextBlob(uint64_t runCount, const Rect* bounds) : runCount_(runCount) {
  if (bounds != nullptr) {
    bounds_.store(new Rect(*bounds), std::memory_order_release);
  }
}

TextBlob::~TextBlob() {
  delete bounds_.exchange(nullptr, std::memory_order_acq_rel);
  const RunRecord* run = firstRun();
  for (uint64_t i = 0; i < runCount_; ++i) {
    const RunRecord* following = run->next();
    run->~RunRecord();
    run = following;
  }
}

void TextBlob::Deleter::operator()(TextBlob* blob) const {
  if (blob != nullptr) {
    blob->~TextBlob();
    std::free(blob);
  }
}

Rect TextBlob::getBounds() const {
  return PublishOnce(bounds_, [this] { return computeBounds(); });
}

Rect TextBlob::computeBounds() const {
  Rect result = Rect::MakeEmpty();
  for (GlyphRunIterator it(this); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    const auto& typeface = run.font.getTypeface();
    Rect box = typeface != nullptr ? typeface->getBounds() : Rect::MakeEmpty();
    if (box.isEmpty()) {
      result.setEmpty();
      break;
    }
    if (run.font.isFauxBold()) {
      float outset = FauxBoldScale(run.font.getSize());
      box.outset(outset, outset);
    }
    box = GlyphSpaceMatrix(run.font).mapRect(box);
    Rect runBounds = Rect::MakeEmpty();
    for (size_t i = 0; i < run.glyphCount; ++i) {
      Rect glyph = box;
      switch (run.positioning) {
        case GlyphPositioning::RSXform:
        case GlyphPositioning::Matrix:
          glyph = run.getMatrix(i).mapRect(box);
          break;
        case GlyphPositioning::Default:
        case GlyphPositioning::Horizontal:
          glyph.offset(run.positions[i], run.y);
          break;
        case GlyphPositioning::Point:
          glyph.offset(run.positions[2 * i], run.positions[2 * i + 1]);
          break;
      }
      if (i == 0) {
        runBounds = glyph;
      } else {
        runBounds.join(glyph);
      }
    }
    if (run.glyphCount > 0) {
      result.join(runBounds);
    }
  }
  if (result.right > result.left && result.bottom > result.top) {
    return result;
  }
  return getTightBounds(nullptr);
}

Rect TextBlob::getTightBounds(const Matrix* matrix) const {
  float scale = matrix != nullptr ? matrix->getMaxScale() : 1.0f;
  if (std::fabs(scale) <= kNearlyZero) {
    return Rect::MakeEmpty();
  }
  const bool rescale = std::fabs(scale - 1) > kNearlyZero;
  Rect bounds = Rect::MakeEmpty();
  for (GlyphRunIterator it(this); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    Font font = rescale ? run.font.makeWithSize(run.font.getSize() * scale) : run.font;
    for (size_t i = 0; i < run.glyphCount; ++i) {
      Rect glyphBounds = font.getBounds(run.glyphs[i]);
      Matrix glyphMatrix = run.getMatrix(i);
      if (rescale) {
        glyphMatrix.preScale(1 / scale, 1 / scale);
      }
      bounds.join(glyphMatrix.mapRect(glyphBounds));
    }
  }
  if (bounds.isEmpty()) {
    return Rect::MakeEmpty();
  }
  return matrix != nullptr ? matrix->mapRect(bounds) : bounds;
}

bool TextBlob::hitTestPoint(float x, float y, const Stroke* stroke) const {
  for (GlyphRunIterator it(this); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    const bool outlines = run.font.hasOutlines();
    for (size_t i = 0; i < run.glyphCount; ++i) {
      Matrix glyphMatrix = run.getMatrix(i);
      Point local = {x, y};
      if ((glyphMatrix.getType() & 0x0F) != 0) {
        Matrix inverse;
        if (!glyphMatrix.invert(&inverse)) {
          continue;
        }
        local = inverse.mapXY(x, y);
      }
      if (outlines) {
        Path path;
        if (!run.font.getPath(run.glyphs[i], &path)) {
          continue;
        }
        if (stroke != nullptr) {
          stroke->applyToPath(&path, 1);
        }
        if (path.contains(local.x, local.y)) {
          return true;
        }
      } else {
        Rect bounds = run.font.getBounds(run.glyphs[i]);
        if (stroke != nullptr) {
          stroke->applyToBounds(&bounds, &Matrix::I(), false);
        }
        if (local.x >= bounds.left && local.x < bounds.right && local.y >= bounds.top &&
            local.y < bounds.bottom) {
          return true;
        }
      }
    }
  }
  return false;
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
    if (buffer.glyphs == nullptr) {
      return nullptr;
    }
    std::copy(glyphs.begin(), glyphs.end(), buffer.glyphs);
    return builder.build();
  }
  auto buffer = builder.allocRunPosH(font, glyphs.size(), 0);
  if (buffer.glyphs == nullptr) {
    return nullptr;
  }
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
  if (buffer.glyphs == nullptr) {
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    buffer.glyphs[i] = glyphs[i];
    buffer.positions[2 * i] = positions[i].x;
    buffer.positions[2 * i + 1] = positions[i].y;
  }
  return builder.build();
}

// Builder ---------------------------------------------------------------------------------------

TextBlobBuilder::~TextBlobBuilder() {
  reset();
}

void TextBlobBuilder::reset() {
  if (storage_ != nullptr) {
    const uint8_t* cursor = storage_ + kBlobHeaderSize;
    for (size_t i = 0; i < runCount_; ++i) {
      auto* run = reinterpret_cast<const RunRecord*>(cursor);
      cursor += run->storageSize();
      run->~RunRecord();
    }
    std::free(storage_);
  }
  storage_ = nullptr;
  reserved_ = 0;
  used_ = 0;
  runCount_ = 0;
  lastRunOffset_ = 0;
  current_ = {};
  bounds_.reset();
}

bool TextBlobBuilder::reserve(size_t bytes) {
  if (bytes <= reserved_) {
    return true;
  }
  size_t capacity = reserved_ == 0 ? 128 : reserved_;
  while (capacity < bytes) {
    if (capacity > std::numeric_limits<size_t>::max() / 2) {
      return false;
    }
    capacity *= 2;
  }
  auto* grown = static_cast<uint8_t*>(std::malloc(capacity));
  if (grown == nullptr) {
    return false;
  }
  if (storage_ != nullptr) {
    // Each header is move-constructed in its new place and the old one destroyed; the glyph ids
    // and positions behind it are plain bytes.
    size_t offset = kBlobHeaderSize;
    for (size_t i = 0; i < runCount_; ++i) {
      auto* from = reinterpret_cast<RunRecord*>(storage_ + offset);
      size_t size = from->storageSize();
      new (grown + offset) RunRecord(std::move(*from));
      std::memcpy(grown + offset + kRunHeaderSize, storage_ + offset + kRunHeaderSize, size - kRunHeaderSize);
      from->~RunRecord();
      offset += size;
    }
    std::free(storage_);
  }
  storage_ = grown;
  reserved_ = capacity;
  return true;
}

bool TextBlobBuilder::mergeRun(const Font& font, uint32_t count, GlyphPositioning positioning, Point offset) {
  if (runCount_ == 0 || positioning == GlyphPositioning::Default) {
    return false;
  }
  RunRecord* run = lastRun();
  if (run->positioning() != positioning || !(run->font() == font)) {
    return false;
  }
  if (positioning == GlyphPositioning::Horizontal && !(run->offset().y == offset.y)) {
    return false;
  }
  uint32_t oldCount = run->glyphCount();
  if (count > std::numeric_limits<uint32_t>::max() - oldCount) {
    return false;
  }
  size_t oldSize = run->storageSize();
  size_t newSize = RunRecord::StorageSize(oldCount + count, positioning);
  if (!reserve(used_ + (newSize - oldSize))) {
    return false;
  }
  run = lastRun();  // the block may have moved
  run->grow(count);
  used_ += newSize - oldSize;
  current_.glyphs = run->glyphBuffer() + oldCount;
  uint32_t scalars = ScalarsPerGlyph(positioning);
  current_.positions = scalars == 0 ? nullptr : run->positionBuffer() + size_t{oldCount} * scalars;
  return true;
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocInternal(const Font& font, size_t count,
                                                          GlyphPositioning positioning, Point offset) {
  current_ = {};
  if (count == 0 || count > std::numeric_limits<uint32_t>::max()) {
    return current_;
  }
  auto glyphCount = static_cast<uint32_t>(count);
  if (mergeRun(font, glyphCount, positioning, offset)) {
    return current_;
  }
  size_t size = RunRecord::StorageSize(glyphCount, positioning);
  size_t start = used_ == 0 ? kBlobHeaderSize : used_;
  if (!reserve(start + size)) {
    return current_;
  }
  used_ = start;
  lastRunOffset_ = used_;
  auto* run = new (storage_ + used_) RunRecord(font, positioning, glyphCount, offset);
  used_ += size;
  ++runCount_;
  current_.glyphs = run->glyphBuffer();
  current_.positions = ScalarsPerGlyph(positioning) == 0 ? nullptr : run->positionBuffer();
  return current_;
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRun(const Font& font, size_t count, float x, float y) {
  return allocInternal(font, count, GlyphPositioning::Default, {x, y});
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRunPosH(const Font& font, size_t count, float y) {
  return allocInternal(font, count, GlyphPositioning::Horizontal, {0, y});
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRunPos(const Font& font, size_t count) {
  return allocInternal(font, count, GlyphPositioning::Point, {0, 0});
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRunRSXform(const Font& font, size_t count) {
  return allocInternal(font, count, GlyphPositioning::RSXform, {0, 0});
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRunMatrix(const Font& font, size_t count) {
  return allocInternal(font, count, GlyphPositioning::Matrix, {0, 0});
}

std::shared_ptr<TextBlob> TextBlobBuilder::build() {
  if (runCount_ == 0 || storage_ == nullptr) {
    reset();
    return nullptr;
  }
  lastRun()->flags_ |= RunRecord::kLastRunFlag;
  std::optional<Rect> bounds = bounds_;
  auto* blob = new (storage_) TextBlob(runCount_, bounds ? &*bounds : nullptr);
  // The blob owns the block and its records now.
  storage_ = nullptr;
  runCount_ = 0;
  reset();
  return std::shared_ptr<TextBlob>(blob, TextBlob::Deleter());
}

// Iterator --------------------------------------------------------------------------------------

GlyphRunIterator::GlyphRunIterator(const TextBlob* blob)
    : GlyphRunIterator(blob != nullptr ? blob->firstRun() : nullptr, blob != nullptr ? blob->runCount() : 0) {
}

GlyphRunIterator::GlyphRunIterator(const RunRecord* run, size_t remaining)
    : current_(run), remaining_(run != nullptr ? remaining : 0) {
  if (remaining_ > 0) {
    load();
  }
}

void GlyphRunIterator::next() {
  if (remaining_ == 0) {
    return;
  }
  --remaining_;
  if (remaining_ > 0) {
    current_ = current_->next();
    load();
  } else {
    current_ = nullptr;
  }
}

void GlyphRunIterator::load() {
  const RunRecord& record = *current_;
  run_.font = record.font();
  run_.glyphCount = record.glyphCount();
  run_.glyphs = record.glyphBuffer();
  run_.y = record.offset().y;
  if (record.positioning() != GlyphPositioning::Default) {
    run_.positioning = record.positioning();
    run_.positions = record.positionBuffer();
    return;
  }
  buffer_.assign(record.glyphCount(), 0.0f);
  float x = record.offset().x;
  for (uint32_t i = 0; i < record.glyphCount(); ++i) {
    buffer_[i] = x;
    x += record.font().getAdvance(record.glyphBuffer()[i]);
  }
  run_.positioning = GlyphPositioning::Horizontal;
  run_.positions = buffer_.data();
}

}  // namespace vexa
