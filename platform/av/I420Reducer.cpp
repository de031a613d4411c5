#include "av/I420Reducer.h"

#include <libyuv.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VISTREL_X86 1
#endif

namespace av {

namespace {

// 16.16 fixed point, as libyuv steps through the source, so that samples fall where its scaler
// puts them.
constexpr int64_t kOne = 1 << 16;

// Source lines sampled for `count` output lines out of `srcCount`, with the fraction past the
// near line in 256ths. Centred sampling starts half a step in, less half a line for the two-tap
// filter; uncentred sampling starts on line 0.
void sample(int srcCount, int count, bool centred, std::vector<int>& near, std::vector<int>& weight) {
    near.resize(size_t(count));
    weight.resize(size_t(count));
    const int64_t step = (int64_t(srcCount) << 16) / count;
    const int64_t last = int64_t(srcCount - 1) << 16;
    int64_t at = centred ? (step >> 1) - kOne / 2 : 0;
    for (size_t i = 0; i < size_t(count); ++i, at += step) {
        const int64_t p = std::clamp<int64_t>(at, 0, last);
        near[i] = int(p >> 16);
        weight[i] = int(p >> 8) & 255;
    }
}

// out = a + (b − a) × weight / 256, rounded, byte by byte: a row blended from two source rows.
void blendRowsPortable(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, int weight, size_t from) {
    for (size_t i = from; i < n; ++i) out[i] = uint8_t(a[i] + ((weight * (b[i] - a[i]) + 128) >> 8));
}

#if defined(VISTREL_X86)
// Sixteen bytes of the blend as 16-bit values: the difference times the weight, rounded, in one
// high multiply.
__attribute__((target("avx2"))) inline __m256i blendSixteen(const uint8_t* a, const uint8_t* b, __m256i weight) {
    const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
    const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    return _mm256_add_epi16(x, _mm256_mulhrs_epi16(_mm256_sub_epi16(y, x), weight));
}

__attribute__((target("avx2"))) void blendRowsAvx2(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n,
                                                   int weight) {
    const __m256i w = _mm256_set1_epi16(int16_t(weight << 7));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i packed =
            _mm256_packus_epi16(blendSixteen(a + i, b + i, w), blendSixteen(a + i + 16, b + i + 16, w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    blendRowsPortable(a, b, out, n, weight, i);
}
#endif

// One output pixel from source pixels `at` and `at` + 1: a + (b − a) × w / 128, rounded, where
// `pair` holds (−w, w) for each channel.
inline uint32_t blendPair(const uint32_t* at, const int8_t* pair) {
    const auto* p = reinterpret_cast<const uint8_t*>(at);
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const int a = p[c], b = p[4 + c];
        out |= uint32_t(a + ((pair[1] * (b - a) + 64) >> 7)) << (8 * c);
    }
    return out;
}

#if defined(VISTREL_X86)
// Four output pixels as 16-bit channels, each from the pixel pair at p[k]. A pair is one 8-byte
// load; a shuffle sets its channels side by side (a, b) so that one multiply-add by (−w, w) gives
// w × (b − a) for every channel, exactly, in 16 bits.
__attribute__((target("avx2"))) inline __m256i blendFour(const uint32_t* p0, const uint32_t* p1, const uint32_t* p2,
                                                         const uint32_t* p3, __m256i pairs) {
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    auto load = [](const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    const __m128i lo = _mm_unpacklo_epi64(load(p0), load(p1));
    const __m128i hi = _mm_unpacklo_epi64(load(p2), load(p3));
    const __m256i ab = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), interleave);
    const __m256i delta =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(ab, pairs), _mm256_set1_epi16(64)), 7);
    return _mm256_add_epi16(_mm256_and_si256(ab, _mm256_set1_epi16(0x00FF)), delta);
}

// Two fours packed to eight pixels in order: packing works within lanes (0 1 4 5 | 2 3 6 7).
__attribute__((target("avx2"))) inline void storeEight(uint32_t* out, __m256i first, __m256i second) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
}

__attribute__((target("avx2"))) int blendAlongAvx2(const uint32_t* row, uint32_t* out, int count, const int* near,
                                                   const int8_t* pairs) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const int* n = near + i;
        const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + size_t(i) * 8));
        const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + size_t(i + 4) * 8));
        storeEight(out + i, blendFour(row + n[0], row + n[1], row + n[2], row + n[3], w0),
                   blendFour(row + n[4], row + n[5], row + n[6], row + n[7], w1));
    }
    return i;
}

__attribute__((target("avx2"))) int blendAcrossAvx2(const uint32_t* rows, size_t stride, uint32_t* out, int count,
                                                    int near, const int8_t* pair) {
    int64_t w;
    std::memcpy(&w, pair, 8);
    const __m256i pairs = _mm256_set1_epi64x(w);
    const uint32_t* p = rows + near;
    int j = 0;
    for (; j + 8 <= count; j += 8, p += 8 * stride)
        storeEight(out + j, blendFour(p, p + stride, p + 2 * stride, p + 3 * stride, pairs),
                   blendFour(p + 4 * stride, p + 5 * stride, p + 6 * stride, p + 7 * stride, pairs));
    return j;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

void blendRows(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, int weight) {
    if (weight == 0) {
        std::copy(a, a + n, out);
        return;
    }
#if defined(VISTREL_X86)
    if (kHasAvx2) return blendRowsAvx2(a, b, out, n, weight);
#endif
    blendRowsPortable(a, b, out, n, weight, 0);
}

// A row reduced along its length: output pixel i from `row` pixels near[i] and near[i] + 1.
void blendAlong(const uint32_t* row, uint32_t* out, int count, const int* near, const int8_t* pairs) {
    int i = 0;
#if defined(VISTREL_X86)
    if (kHasAvx2) i = blendAlongAvx2(row, out, count, near, pairs);
#endif
    for (; i < count; ++i) out[i] = blendPair(row + near[i], pairs + size_t(i) * 8);
}

// One output column down `count` rows `stride` pixels apart, all sampled between columns `near`
// and `near` + 1: a row of the band turned.
void blendAcross(const uint32_t* rows, size_t stride, uint32_t* out, int count, int near, const int8_t* pair) {
    int j = 0;
#if defined(VISTREL_X86)
    if (kHasAvx2) j = blendAcrossAvx2(rows, stride, out, count, near, pair);
#endif
    for (; j < count; ++j) out[j] = blendPair(rows + size_t(j) * stride + near, pair);
}

}  // namespace

bool I420Reducer::handles(int srcWidth, int srcHeight, int width, int height) {
    return srcWidth > 0 && srcHeight > 0 && width > 0 && height > 0 && width <= srcWidth && height <= srcHeight &&
           ((width | height) & 1) == 0;
}

void I420Reducer::reduce(const uint8_t* src, int srcBytesPerRow, int srcWidth, int srcHeight, PixelBuffer& dst, int x,
                         int y, int width, int height, bool turn) {
    // libyuv keeps its centred bilinear filter while either side is reduced by at most half and
    // samples uncentred (its box mode for BGRA) past that.
    const bool centred = width * 2 >= srcWidth || height * 2 >= srcHeight;
    sample(srcWidth, width, centred, columns_.near, columns_.weight);
    sample(srcHeight, height, centred, rows_.near, rows_.weight);
    // Columns blend in 128ths, as a signed byte holds them.
    columns_.pairs.resize(size_t(width) * 8);
    for (size_t i = 0; i < size_t(width); ++i)
        for (size_t c = 0; c < 4; ++c) {
            columns_.pairs[i * 8 + 2 * c] = int8_t(-(columns_.weight[i] >> 1));
            columns_.pairs[i * 8 + 2 * c + 1] = int8_t(columns_.weight[i] >> 1);
        }
    // The source columns any output pixel reads, counted from the first; the row holds one more,
    // read with a weight of 0 where the last column is sampled.
    const int firstColumn = columns_.near.front();
    const size_t span = size_t(columns_.near.back() - firstColumn + 2);
    const size_t readable = std::min(span, size_t(srcWidth - firstColumn));
    for (int& n : columns_.near) n -= firstColumn;
    // Upright: one blended row at a time, reduced along into the band. Turned: the band's rows
    // blended first, then each output column across all of them, which is a row of the band
    // turned: the band comes out turned without a separate pass.
    // Rows an odd number of cache lines apart, so that a column read down the band spreads over
    // all of the first-level cache's sets instead of a few.
    const size_t stride = (span + 15) / 16 % 2 ? (span + 15) / 16 * 16 : (span + 15) / 16 * 16 + 16;
    rows_.buffer.resize(stride * size_t(turn ? kBandRows : 1));
    band_.resize(size_t(kBandRows) * size_t(width));

    auto planes = [&dst](int px, int py, int plane) {
        const int s = plane ? 1 : 0;
        return dst.baseAddressOfPlane(plane) + size_t(py >> s) * size_t(dst.bytesPerRowOfPlane(plane)) +
               size_t(px >> s);
    };
    const uint8_t* left = src + size_t(firstColumn) * 4;
    for (int top = 0; top < height; top += kBandRows) {
        const int rows = std::min(kBandRows, height - top);
        for (int j = 0; j < rows; ++j) {
            const size_t i = size_t(top + j);
            const int near = rows_.near[i], far = std::min(near + 1, srcHeight - 1);
            uint32_t* blended = rows_.buffer.data() + (turn ? size_t(j) * stride : 0);
            blendRows(left + size_t(near) * size_t(srcBytesPerRow), left + size_t(far) * size_t(srcBytesPerRow),
                      reinterpret_cast<uint8_t*>(blended), readable * 4, rows_.weight[i]);
            if (!turn)
                blendAlong(blended, band_.data() + size_t(j) * size_t(width), width, columns_.near.data(),
                           columns_.pairs.data());
        }
        const auto* band = reinterpret_cast<const uint8_t*>(band_.data());
        if (!turn) {
            libyuv::ARGBToI420(band, width * 4, planes(x, y + top, 0), dst.bytesPerRowOfPlane(0), planes(x, y + top, 1),
                               dst.bytesPerRowOfPlane(1), planes(x, y + top, 2), dst.bytesPerRowOfPlane(2), width,
                               rows);
            continue;
        }
        for (int i = 0; i < width; ++i)
            blendAcross(rows_.buffer.data(), stride, band_.data() + size_t(i) * kBandRows, rows,
                        columns_.near[size_t(i)], columns_.pairs.data() + size_t(i) * 8);
        // The band's last column is the area's top row: read bottom up, the band is turned
        // counter-clockwise, `rows` wide and `width` high, at column `top` of the area.
        libyuv::ARGBToI420(band, kBandRows * 4, planes(x + top, y, 0), dst.bytesPerRowOfPlane(0), planes(x + top, y, 1),
                           dst.bytesPerRowOfPlane(1), planes(x + top, y, 2), dst.bytesPerRowOfPlane(2), rows, -width);
    }
}

}  // namespace av
