#include "bridge/include/bridge/base/media_utils.h"

#include <cstring>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "resource/src/hash_hex.h"
#include "ui/src/cache/image_cache.h"
#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/data.h"

namespace bridge {

namespace {

constexpr size_t kHashDigits = 40;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view skipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\f' || text[i] == '\v')) {
    ++i;
  }
  return text.substr(i);
}

// Past the first `terminator`; nothing is left when there is none.
std::string_view skipPast(std::string_view text, std::string_view terminator) {
  const size_t at = text.find(terminator);
  return at == std::string_view::npos ? std::string_view() : text.substr(at + terminator.size());
}

}  // namespace

DecodedImageResult decodeImageFromHandle(uint32_t handle) {
  DecodedImageResult result;
  auto table = BridgeAdapter::instance()->bufferTable();
  const void* bytes = table->get(handle);
  const uint64_t length = table->size(handle);
  if (bytes && length) {
    auto data = vexa::Data::MakeWithCopy(bytes, static_cast<size_t>(length));
    if (auto codec = vexa::ImageCodec::MakeFrom(data)) result.image = vexa::Image::MakeFrom(codec);
  }
  table->free(handle);
  result.present = result.image != nullptr;
  return result;
}

std::shared_ptr<ImageRecord> makeImageRecord(const ImageEntry& entry, const vexa::Image& image,
                                             const ImageDescription& description) {
  auto record = std::make_shared<ImageRecord>();
  record->hash = entry.hash.value_or("");
  record->hashBytes = resource::hash_from_hex(record->hash);
  record->name = entry.name.value_or("");
  record->width = image.width();
  record->height = image.height();
  record->first = description.first.value_or(0);
  record->second = description.second.value_or(0);
  return record;
}

namespace {

constexpr uint8_t kDefaultCacheLevel = 1;

// Decodes the entry's buffer and hands the image to the editor's cache under the key and level.
DecodedImageResult decodeIntoCache(const ImageEntry& entry, const std::vector<uint8_t>& key, uint8_t level) {
  DecodedImageResult decoded = decodeImageFromHandle(*entry.handle);
  if (decoded.present) {
    ui::ImageCache::instance()->add(key, level, decoded.image, decoded.image->width(),
                                    decoded.image->height(), decoded.description.first,
                                    decoded.description.second);
  }
  return decoded;
}

bool cacheable(const ImageEntry& entry) {
  return entry.hash && entry.handle && entry.hash->size() == kHashDigits;
}

}  // namespace

std::vector<std::shared_ptr<ImageRecord>> resolveImageEntries(const std::vector<ImageEntry>& entries,
                                                              bool forceDecode) {
  std::vector<std::shared_ptr<ImageRecord>> records;
  for (const ImageEntry& entry : entries) {
    if (!cacheable(entry)) continue;
    const std::vector<uint8_t> key = resource::hash_from_hex(*entry.hash);
    const uint8_t level = entry.cacheLevel.value_or(kDefaultCacheLevel);
    if (!forceDecode) {
      std::optional<ui::ImageCache::Entry> cached;
      if (const auto* found = ui::ImageCache::instance()->find(key, level)) cached = *found;
      if (cached && cached->image) {
        ImageDescription description;
        description.first = cached->headerFirst;
        description.second = cached->headerSecond;
        records.push_back(makeImageRecord(entry, *cached->image, description));
        continue;
      }
    }
    DecodedImageResult decoded = decodeIntoCache(entry, key, level);
    if (decoded.present) records.push_back(makeImageRecord(entry, *decoded.image, decoded.description));
  }
  return records;
}

void preloadImages(const std::vector<ImageEntry>& entries) {
  for (const ImageEntry& entry : entries) {
    if (!cacheable(entry)) continue;
    const std::vector<uint8_t> key = resource::hash_from_hex(*entry.hash);
    const uint8_t level = entry.cacheLevel.value_or(kDefaultCacheLevel);
    if (!ui::ImageCache::instance()->contains(key, level)) decodeIntoCache(entry, key, level);
  }
}

bool looksLikeSvg(const char* data, size_t length) {
  if (!data) return false;
  std::string_view text(data, length);
  if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  for (int i = 0; i < 3; ++i) {
    text = skipSpace(text);
    if (startsWith(text, "<?xml")) {
      text = skipPast(text, "?>");
    } else if (startsWith(text, "<!DOCTYPE")) {
      text = skipPast(text, ">");
    } else if (startsWith(text, "<!--")) {
      text = skipPast(text, "-->");
    } else {
      break;
    }
  }
  text = skipSpace(text);
  if (!startsWith(text, "<svg") || text.size() < 5) return false;
  const char next = text[4];
  if (!(next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '\f' || next == '\v' ||
        next == '>' || next == '/')) {
    return false;
  }
  if (text.find("</svg>") != std::string_view::npos) return true;
  const size_t close = text.find('>');
  return close != std::string_view::npos && close > 0 && text[close - 1] == '/';
}

bool hasRasterSignature(const uint8_t* b, size_t n) {
  static constexpr uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (!b) return false;
  if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return true;
  if (n >= 8 && std::memcmp(b, kPng, 8) == 0) return true;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return true;
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) return true;
  return n >= 2 && b[0] == 'B' && b[1] == 'M';
}

void splitMediaEntries(const std::vector<ImageEntry>& entries,
                       std::vector<std::shared_ptr<ImageRecord>>& images, std::vector<SvgText>& svgs,
                       std::vector<std::string>& kinds) {
  auto table = BridgeAdapter::instance()->bufferTable();
  for (const ImageEntry& entry : entries) {
    if (!entry.handle) continue;
    const auto* bytes = static_cast<const uint8_t*>(table->get(*entry.handle));
    const size_t length = static_cast<size_t>(table->size(*entry.handle));
    const bool raster =
        hasRasterSignature(bytes, length) || !looksLikeSvg(reinterpret_cast<const char*>(bytes), length);
    if (raster) {
      for (auto& record : resolveImageEntries({entry}, true)) images.push_back(std::move(record));
      kinds.emplace_back("bmp");
      continue;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    const size_t end = text.find("</svg>");
    if (end != std::string_view::npos) text = text.substr(0, end + 6);
    svgs.push_back({std::string(text), entry.name.value_or("Frame")});
    table->free(*entry.handle);
    kinds.emplace_back("svg");
  }
}

}  // namespace bridge
