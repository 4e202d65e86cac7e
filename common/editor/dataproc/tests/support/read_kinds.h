#pragma once

// One read of each kind a Kiwi decoder makes, with its outcome as text, so that two buffers over
// the same bytes can be compared read by read.

#include <cstdint>
#include <cstring>
#include <string>

#include "kiwi/src/byte_buffer.h"

namespace dataproc::testing {

enum class Kind : uint8_t { Byte, Bool, Uint, Int, Float, String, SkipString, Skip, Uint64, Int64 };
inline constexpr int kKindCount = 10;

// One read of `kind` on a buffer: success and the value read, as a text to compare.
inline std::string readOne(kiwi::ByteBuffer& bb, Kind kind, uint64_t skipCount) {
  auto tag = [&](bool ok, const std::string& v) { return std::string(ok ? "ok " : "fail ") + v; };
  switch (kind) {
    case Kind::Byte: {
      uint8_t v = 9;
      bool ok = bb.readByte(v);
      return tag(ok, std::to_string(v));
    }
    case Kind::Bool: {
      bool v = true;
      bool ok = bb.readBool(v);
      return tag(ok, std::to_string(v));
    }
    case Kind::Uint: {
      uint32_t v = 9;
      bool ok = bb.readVarUint(v);
      return tag(ok, std::to_string(v));
    }
    case Kind::Int: {
      int32_t v = 9;
      bool ok = bb.readVarInt(v);
      return tag(ok, std::to_string(v));
    }
    case Kind::Float: {
      float v = 9.0f;
      bool ok = bb.readVarFloat(v);
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      return tag(ok, std::to_string(bits));
    }
    case Kind::String: {
      std::string v;
      bool ok = bb.readString(v);
      return tag(ok, v);
    }
    case Kind::SkipString:
      return tag(bb.skipString(), "");
    case Kind::Skip:
      return tag(bb.skip(skipCount), "");
    case Kind::Uint64: {
      uint64_t v = 9;
      bool ok = bb.readVarUint64(v);
      return tag(ok, std::to_string(v));
    }
    case Kind::Int64: {
      int64_t v = 9;
      bool ok = bb.readVarInt64(v);
      return tag(ok, std::to_string(v));
    }
  }
  return "";
}

}  // namespace dataproc::testing
