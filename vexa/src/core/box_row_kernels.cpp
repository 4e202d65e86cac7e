// Compiled once per highway target through foreach_target.h; HWY_ONCE guards the dispatchers.

// Whole vectors must multiply and add with two roundings on every build; GCC would otherwise fuse
// them on the FMA targets.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vexa/src/core/box_row_kernels.cpp"
#include "vexa/src/core/box_row_kernels.h"

#include <cmath>
#include <cstring>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vexa {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// The scalar build stands in for the 128-bit ones: the same steps, plain arithmetic.
HWY_INLINE int32_t Stepped(int32_t channelNum, int32_t srcRowBytes, const uint8_t* src, uint8_t* dst,
                           int32_t count, int32_t boxSize, int32_t bias, int32_t shift, int32_t step) {
  if (count <= 0) return 0;
  const int32_t whole = count / step * step;
  DownsampleRowReference(channelNum, srcRowBytes, src, dst, 0, whole, boxSize, bias, shift);
  return whole;
}

int32_t Row2x2(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src, uint8_t* dst,
               int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (channelNum != 1 && channelNum != 4) return 0;
  return Stepped(channelNum, srcRowBytes, src, dst, count, 2, bias, shift, channelNum == 1 ? 16 : 8);
}

int32_t Row4x4(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src, uint8_t* dst,
               int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (channelNum != 1 && channelNum != 4) return 0;
  return Stepped(channelNum, srcRowBytes, src, dst, count, 4, bias, shift, channelNum == 1 ? 16 : 4);
}

int32_t Row8x8(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src, uint8_t* dst,
               int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (channelNum != 1 && channelNum != 4) return 0;
  return Stepped(channelNum, srcRowBytes, src, dst, count, 8, bias, shift, channelNum == 1 ? 2 : 4);
}

int32_t Row16x16(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src,
                 uint8_t* dst, int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (channelNum != 1 && channelNum != 4) return 0;
  return Stepped(channelNum, srcRowBytes, src, dst, count, 16, bias, shift, channelNum == 1 ? 1 : 4);
}

int32_t RowNxN(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src, uint8_t* dst,
               int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (boxSize <= 0 || (channelNum != 1 && channelNum != 4)) return 0;
  if (channelNum == 4 && boxSize > 4096) return 0;
  return Stepped(channelNum, srcRowBytes, src, dst, count, boxSize, bias, shift, channelNum);
}

#else
template <class D, class V>
HWY_INLINE void StoreMaybeAligned(D d, V v, uint8_t* dst, bool aligned) {
  if (aligned) {
    hn::Store(v, d, dst);
  } else {
    hn::StoreU(v, d, dst);
  }
}

// Sum of each pair of neighbouring bytes, in 16-bit lanes (lane j = byte 2j + byte 2j+1).
template <class D8>
HWY_INLINE auto PairSums(D8 d8, const uint8_t* p) {
  const hn::RepartitionToWide<D8> d16;
  const auto w = hn::BitCast(d16, hn::LoadU(d8, p));
  return hn::Add(hn::And(w, hn::Set(d16, uint16_t{0xFF})), hn::ShiftRight<8>(w));
}

// Four-channel boxes of side s in {4, 8, 16} give one pixel a step; 16-bit lanes hold every
// sum (16 x 16 x 255 + 128 fits).
HWY_INLINE int32_t FourChannelBox16(int32_t srcRowBytes, const uint8_t* src, uint8_t* dst, int32_t count,
                                    int32_t s, int32_t bias, int32_t shift) {
  const hn::Full128<uint8_t> d8;
  const hn::Full128<uint16_t> d16;
  const hn::Full128<uint64_t> d64;
  const hn::Full128<int16_t> di16;
  const hn::Simd<uint8_t, 8, 0> d8h;
  int32_t done = 0;
  for (; done + 4 <= count; done += 4) {
    const uint8_t* box = src + static_cast<ptrdiff_t>(done) * s;
    auto acc = hn::Zero(d16);
    for (int32_t r = 0; r < s; ++r) {
      const uint8_t* row = box + static_cast<ptrdiff_t>(r) * srcRowBytes;
      for (int32_t c = 0; c < s * 4; c += 16) {
        const auto v = hn::LoadU(d8, row + c);
        acc = hn::Add(
            acc, hn::Add(hn::PromoteTo(d16, hn::LowerHalf(v)), hn::PromoteTo(d16, hn::UpperHalf(d8h, v))));
      }
    }
    const auto acc64 = hn::BitCast(d64, acc);
    acc = hn::Add(acc, hn::BitCast(d16, hn::InterleaveUpper(d64, acc64, acc64)));
    acc = hn::ShiftRightSame(hn::Add(acc, hn::Set(d16, static_cast<uint16_t>(bias))), shift);
    acc = hn::Min(acc, hn::Set(d16, uint16_t{255}));
    alignas(16) uint8_t out[8];
    hn::Store(hn::DemoteTo(d8h, hn::BitCast(di16, acc)), d8h, out);
    std::memcpy(dst + done, out, 4);
  }
  return done;
}

// Four-channel boxes of any side from 4 to 4096, 32-bit lanes.
HWY_INLINE int32_t FourChannelBox32(int32_t srcRowBytes, const uint8_t* src, uint8_t* dst, int32_t count,
                                    int32_t s, int32_t bias, int32_t shift) {
  const hn::Full128<uint8_t> d8;
  const hn::Full128<uint16_t> d16;
  const hn::Full128<uint32_t> d32;
  const hn::Simd<uint8_t, 8, 0> d8h;
  const hn::Simd<uint16_t, 4, 0> d16h;
  int32_t done = 0;
  for (; done + 4 <= count; done += 4) {
    const uint8_t* box = src + static_cast<ptrdiff_t>(done) * s;
    auto acc = hn::Zero(d32);
    for (int32_t r = 0; r < s; ++r) {
      const uint8_t* row = box + static_cast<ptrdiff_t>(r) * srcRowBytes;
      for (int32_t c = 0; c < s * 4; c += 16) {
        const auto v = hn::LoadU(d8, row + c);
        const auto x =
            hn::Add(hn::PromoteTo(d16, hn::LowerHalf(v)), hn::PromoteTo(d16, hn::UpperHalf(d8h, v)));
        acc = hn::Add(
            acc, hn::Add(hn::PromoteTo(d32, hn::LowerHalf(x)), hn::PromoteTo(d32, hn::UpperHalf(d16h, x))));
      }
    }
    alignas(16) uint32_t sums[4];
    hn::Store(acc, d32, sums);
    for (int ch = 0; ch < 4; ++ch) {
      const uint64_t value = (static_cast<uint64_t>(sums[ch]) + static_cast<uint32_t>(bias)) >> shift;
      dst[done + ch] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
  }
  return done;
}

// One-channel boxes of side s >= 8 (a multiple of 8): byte sums of eight through SumsOf8.
HWY_INLINE int32_t OneChannelBoxSad(int32_t srcRowBytes, const uint8_t* src, uint8_t* dst, int32_t count,
                                    int32_t s, int32_t step, int32_t bias, int32_t shift) {
  const hn::Full128<uint8_t> d8;
  const hn::Full128<uint64_t> d64;
  const hn::Simd<uint8_t, 8, 0> d8h;
  const hn::Simd<uint64_t, 1, 0> d64h;
  int32_t done = 0;
  if (step == 2) {  // two 8 x 8 boxes from 16 bytes a row
    for (; done + 2 <= count; done += 2) {
      const uint8_t* box = src + static_cast<ptrdiff_t>(done) * 8;
      auto acc = hn::Zero(d64);
      for (int32_t r = 0; r < 8; ++r) {
        acc = hn::Add(acc, hn::SumsOf8(hn::LoadU(d8, box + static_cast<ptrdiff_t>(r) * srcRowBytes)));
      }
      alignas(16) uint64_t sums[2];
      hn::Store(acc, d64, sums);
      for (int k = 0; k < 2; ++k) {
        const uint64_t value = (sums[k] + static_cast<uint32_t>(bias)) >> shift;
        dst[done + k] = static_cast<uint8_t>(value > 255 ? 255 : value);
      }
    }
    return done;
  }
  for (; done < count; ++done) {
    const uint8_t* box = src + static_cast<ptrdiff_t>(done) * s;
    auto acc = hn::Zero(d64);
    auto acc8 = hn::Zero(d64h);
    for (int32_t r = 0; r < s; ++r) {
      const uint8_t* row = box + static_cast<ptrdiff_t>(r) * srcRowBytes;
      int32_t c = 0;
      for (; c + 16 <= s; c += 16) {
        acc = hn::Add(acc, hn::SumsOf8(hn::LoadU(d8, row + c)));
      }
      if (c < s) {  // s == 8
        acc8 = hn::Add(acc8, hn::SumsOf8(hn::LoadU(d8h, row + c)));
      }
    }
    alignas(16) uint64_t sums[2];
    hn::Store(acc, d64, sums);
    const uint64_t sum = sums[0] + sums[1] + hn::GetLane(acc8);
    const uint64_t value = (sum + static_cast<uint32_t>(bias)) >> shift;
    dst[done] = static_cast<uint8_t>(value > 255 ? 255 : value);
  }
  return done;
}

int32_t Row2x2(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src, uint8_t* dst,
               int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (count <= 0) return 0;
  if (channelNum == 1) {
    const hn::ScalableTag<uint8_t> d8;
    const hn::RepartitionToWide<decltype(d8)> d16;
    const int32_t n = static_cast<int32_t>(hn::Lanes(d8));
    const bool aligned = reinterpret_cast<uintptr_t>(dst) % static_cast<uintptr_t>(n) == 0;
    const uint8_t* r0 = src;
    const uint8_t* r1 = src + srcRowBytes;
    const auto vbias = hn::Set(d16, static_cast<uint16_t>(bias));
    const auto vmax = hn::Set(d16, uint16_t{255});
    int32_t done = 0;
    for (; done + n <= count; done += n) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(done) * 2;
      auto lo = hn::Add(hn::Add(PairSums(d8, r0 + at), PairSums(d8, r1 + at)), vbias);
      auto hi = hn::Add(hn::Add(PairSums(d8, r0 + at + n), PairSums(d8, r1 + at + n)), vbias);
      lo = hn::Min(hn::ShiftRightSame(lo, shift), vmax);
      hi = hn::Min(hn::ShiftRightSame(hi, shift), vmax);
      const auto out = hn::ConcatEven(d8, hn::BitCast(d8, hi), hn::BitCast(d8, lo));
      StoreMaybeAligned(d8, out, dst + done, aligned);
    }
    return done;
  }
  if (channelNum == 4) {
    const hn::Full128<uint8_t> d8;
    const hn::Full128<uint16_t> d16;
    const hn::Full128<uint64_t> d64;
    const hn::Full128<int16_t> di16;
    const hn::Simd<uint8_t, 8, 0> d8h;
    const uint8_t* r0 = src;
    const uint8_t* r1 = src + srcRowBytes;
    int32_t done = 0;
    for (; done + 8 <= count; done += 8) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(done) * 2;
      const auto v0 = hn::LoadU(d8, r0 + at);
      const auto v1 = hn::LoadU(d8, r1 + at);
      // Pixels 0 and 1 of the four loaded ones, then pixels 2 and 3, rows added.
      const auto lo = hn::Add(hn::PromoteTo(d16, hn::LowerHalf(v0)), hn::PromoteTo(d16, hn::LowerHalf(v1)));
      const auto hi =
          hn::Add(hn::PromoteTo(d16, hn::UpperHalf(d8h, v0)), hn::PromoteTo(d16, hn::UpperHalf(d8h, v1)));
      const auto lo64 = hn::BitCast(d64, lo);
      const auto hi64 = hn::BitCast(d64, hi);
      auto sum = hn::Add(hn::BitCast(d16, hn::InterleaveLower(d64, lo64, hi64)),
                         hn::BitCast(d16, hn::InterleaveUpper(d64, lo64, hi64)));
      sum = hn::ShiftRightSame(hn::Add(sum, hn::Set(d16, static_cast<uint16_t>(bias))), shift);
      sum = hn::Min(sum, hn::Set(d16, uint16_t{255}));
      hn::StoreU(hn::DemoteTo(d8h, hn::BitCast(di16, sum)), d8h, dst + done);
    }
    return done;
  }
  return 0;
}

int32_t Row4x4(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src, uint8_t* dst,
               int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (count <= 0) return 0;
  if (channelNum == 1) {
    const hn::ScalableTag<uint8_t> d8;
    const hn::RepartitionToWide<decltype(d8)> d16;
    const hn::RepartitionToWide<decltype(d16)> d32;
    const int32_t n = static_cast<int32_t>(hn::Lanes(d8));
    const bool aligned = reinterpret_cast<uintptr_t>(dst) % static_cast<uintptr_t>(n) == 0;
    const auto vbias = hn::Set(d32, static_cast<uint32_t>(bias));
    const auto vmax = hn::Set(d32, uint32_t{255});
    const auto mask = hn::Set(d32, uint32_t{0xFFFF});
    int32_t done = 0;
    for (; done + n <= count; done += n) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(done) * 4;
      hn::Vec<decltype(d32)> quads[4];
      for (int q = 0; q < 4; ++q) {
        auto pairs = hn::Zero(d16);
        for (int r = 0; r < 4; ++r) {
          pairs = hn::Add(pairs, PairSums(d8, src + static_cast<ptrdiff_t>(r) * srcRowBytes + at + q * n));
        }
        const auto w = hn::BitCast(d32, pairs);
        auto quad = hn::Add(hn::Add(hn::And(w, mask), hn::ShiftRight<16>(w)), vbias);
        quads[q] = hn::Min(hn::ShiftRightSame(quad, shift), vmax);
      }
      const auto h0 = hn::ConcatEven(d16, hn::BitCast(d16, quads[1]), hn::BitCast(d16, quads[0]));
      const auto h1 = hn::ConcatEven(d16, hn::BitCast(d16, quads[3]), hn::BitCast(d16, quads[2]));
      const auto out = hn::ConcatEven(d8, hn::BitCast(d8, h1), hn::BitCast(d8, h0));
      StoreMaybeAligned(d8, out, dst + done, aligned);
    }
    return done;
  }
  if (channelNum == 4) return FourChannelBox16(srcRowBytes, src, dst, count, 4, bias, shift);
  return 0;
}

int32_t Row8x8(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src, uint8_t* dst,
               int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (count <= 0) return 0;
  if (channelNum == 1) return OneChannelBoxSad(srcRowBytes, src, dst, count, 8, 2, bias, shift);
  if (channelNum == 4) return FourChannelBox16(srcRowBytes, src, dst, count, 8, bias, shift);
  return 0;
}

int32_t Row16x16(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src,
                 uint8_t* dst, int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (count <= 0) return 0;
  if (channelNum == 1) return OneChannelBoxSad(srcRowBytes, src, dst, count, 16, 1, bias, shift);
  if (channelNum == 4) return FourChannelBox16(srcRowBytes, src, dst, count, 16, bias, shift);
  return 0;
}

int32_t RowNxN(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src, uint8_t* dst,
               int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {
  if (count <= 0 || boxSize <= 0) return 0;
  if (channelNum == 1) {
    if (boxSize % 8 == 0) {
      return OneChannelBoxSad(srcRowBytes, src, dst, count, boxSize, 1, bias, shift);
    }
    DownsampleRowReference(1, srcRowBytes, src, dst, 0, count, boxSize, bias, shift);
    return count;
  }
  if (channelNum == 4) {
    // Sums of boxes above 4096 x 4096 pixels could pass 32 bits.
    if (boxSize > 4096) return 0;
    const int32_t whole = count / 4 * 4;
    if (boxSize % 4 == 0) return FourChannelBox32(srcRowBytes, src, dst, whole, boxSize, bias, shift);
    DownsampleRowReference(4, srcRowBytes, src, dst, 0, whole, boxSize, bias, shift);
    return whole;
  }
  return 0;
}

#endif  // HWY_TARGET == HWY_SCALAR

int32_t ScaleRowImpl(const float* src, int32_t count, float w, float* dst) {
  const hn::ScalableTag<float> df;
  const int32_t n = static_cast<int32_t>(hn::Lanes(df));
  const auto vw = hn::Set(df, w);
  int32_t i = 0;
  for (; i + n <= count; i += n) {
    hn::StoreU(hn::Mul(hn::LoadU(df, src + i), vw), df, dst + i);
  }
  for (; i < count; ++i) dst[i] = src[i] * w;
  return count < 0 ? 0 : count;
}

int32_t AccumulateRowImpl(const float* src, int32_t count, float w, float* dst) {
  const hn::ScalableTag<float> df;
  const int32_t n = static_cast<int32_t>(hn::Lanes(df));
  const auto vw = hn::Set(df, w);
  int32_t i = 0;
  for (; i + n <= count; i += n) {
    const auto product = hn::Mul(hn::LoadU(df, src + i), vw);
    hn::StoreU(hn::Add(hn::LoadU(df, dst + i), product), df, dst + i);
  }
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  for (; i < count; ++i) dst[i] = std::fma(src[i], w, dst[i]);
#else
  for (; i < count; ++i) {
    const float product = src[i] * w;
    dst[i] = dst[i] + product;
  }
#endif
  return count < 0 ? 0 : count;
}

}  // namespace HWY_NAMESPACE
}  // namespace vexa
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vexa {

void DownsampleRowReference(int32_t channelNum, int32_t srcRowBytes, const uint8_t* src, uint8_t* dst,
                            int32_t from, int32_t count, int32_t boxSize, int64_t bias, int32_t shift) {
  for (int32_t i = from; i < count; ++i) {
    const int32_t pixel = i / channelNum;
    const int32_t ch = i % channelNum;
    uint64_t sum = 0;
    for (int32_t r = 0; r < boxSize; ++r) {
      const uint8_t* row = src + static_cast<ptrdiff_t>(r) * srcRowBytes;
      for (int32_t c = 0; c < boxSize; ++c) {
        sum += row[(static_cast<ptrdiff_t>(pixel) * boxSize + c) * channelNum + ch];
      }
    }
    const uint64_t value = (sum + static_cast<uint64_t>(bias)) >> shift;
    dst[i] = static_cast<uint8_t>(value > 255 ? 255 : value);
  }
}

HWY_EXPORT(Row2x2);
HWY_EXPORT(Row4x4);
HWY_EXPORT(Row8x8);
HWY_EXPORT(Row16x16);
HWY_EXPORT(RowNxN);
HWY_EXPORT(ScaleRowImpl);
HWY_EXPORT(AccumulateRowImpl);

// The named entry points of the row kernels; each dispatches once per call to the best target.
#define VEXA_BOX_ROW_ENTRY(Name, Impl)                                                                      \
  int32_t Name(int32_t channelNum, int32_t srcRowBytes, int32_t dstRowBytes, const uint8_t* src,            \
               uint8_t* dst, int32_t count, int32_t boxSize, int32_t bias, int32_t shift) {                 \
    return HWY_DYNAMIC_DISPATCH(Impl)(channelNum, srcRowBytes, dstRowBytes, src, dst, count, boxSize, bias, \
                                      shift);                                                               \
  }
VEXA_BOX_ROW_ENTRY(DownsampleRow2x2, Row2x2)
VEXA_BOX_ROW_ENTRY(DownsampleRow4x4, Row4x4)
VEXA_BOX_ROW_ENTRY(DownsampleRow8x8, Row8x8)
VEXA_BOX_ROW_ENTRY(DownsampleRow16x16, Row16x16)
VEXA_BOX_ROW_ENTRY(DownsampleRowNxN, RowNxN)
#undef VEXA_BOX_ROW_ENTRY

int32_t ScaleRow(const float* src, int32_t count, float w, float* dst) {
  return HWY_DYNAMIC_DISPATCH(ScaleRowImpl)(src, count, w, dst);
}

int32_t AccumulateRow(const float* src, int32_t count, float w, float* dst) {
  return HWY_DYNAMIC_DISPATCH(AccumulateRowImpl)(src, count, w, dst);
}

}  // namespace vexa
#endif  // HWY_ONCE
