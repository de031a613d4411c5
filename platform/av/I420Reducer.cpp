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

// BT.601 video range, as libyuv converts: luma (66 R + 129 G + 25 B) / 256 + 16, chroma from the
// sum of a 2 × 2 block, (112 B − 74 G − 38 R) / 1024 + 128 and (112 R − 94 G − 18 B) / 1024 + 128,
// each rounded.
constexpr int kLumaBias = 16 * 256 + 128;
constexpr int kChromaBias = (128 * 256 + 128) * 4;

// Two output columns, `near` and `pairs` each, down rows of blended pixels `stride` apart; their
// luma rows and the chroma rows they share.
struct Across {
    const uint32_t* rows;
    size_t stride;
    int near[2];
    const int8_t* pairs[2];
    uint8_t* luma[2];
    uint8_t* u;
    uint8_t* v;
};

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

// Luma of eight pixels, four (rows 0 to 3) in `x0` and four (4 to 7) in `x1`, as 32-bit values
// ordered 0 1 4 5 | 2 3 6 7.
__attribute__((target("avx2"))) inline __m256i lumaOf(__m256i x0, __m256i x1) {
    const __m256i k = _mm256_setr_epi16(25, 129, 66, 0, 25, 129, 66, 0, 25, 129, 66, 0, 25, 129, 66, 0);
    const __m256i sum = _mm256_hadd_epi32(_mm256_madd_epi16(x0, k), _mm256_madd_epi16(x1, k));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kLumaBias)), 8);
}

// Bytes 0 1 4 5 | 2 3 6 7 of each dword-packed half put in order.
__attribute__((target("avx2"))) inline __m128i inOrder(__m256i packed) {
    const __m128i halves =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
    return _mm_shuffle_epi8(halves, _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15));
}

__attribute__((target("avx2"))) int blendAcrossAvx2(const Across& a, int count) {
    int64_t w0, w1;
    std::memcpy(&w0, a.pairs[0], 8);
    std::memcpy(&w1, a.pairs[1], 8);
    const __m256i pairs0 = _mm256_set1_epi64x(w0), pairs1 = _mm256_set1_epi64x(w1);
    const __m256i ku = _mm256_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0);
    const __m256i kv = _mm256_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0);
    const size_t stride = a.stride;
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const uint32_t* p = a.rows + size_t(j) * stride;
        const uint32_t *c0 = p + a.near[0], *c1 = p + a.near[1], *d0 = c0 + 4 * stride, *d1 = c1 + 4 * stride;
        // Rows j to j + 3 and j + 4 to j + 7 of both columns, 16 bits a channel.
        const __m256i a0 = blendFour(c0, c0 + stride, c0 + 2 * stride, c0 + 3 * stride, pairs0);
        const __m256i a1 = blendFour(d0, d0 + stride, d0 + 2 * stride, d0 + 3 * stride, pairs0);
        const __m256i b0 = blendFour(c1, c1 + stride, c1 + 2 * stride, c1 + 3 * stride, pairs1);
        const __m256i b1 = blendFour(d1, d1 + stride, d1 + 2 * stride, d1 + 3 * stride, pairs1);

        const __m256i y16 = _mm256_packus_epi32(lumaOf(a0, a1), lumaOf(b0, b1));
        const __m128i y = inOrder(_mm256_packus_epi16(y16, y16));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a.luma[0] + j), y);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a.luma[1] + j), _mm_srli_si128(y, 8));

        // Each 2 × 2 block summed: the two columns, then neighbouring rows (the two pixels of a
        // lane), giving blocks (0 1) (4 5) | (2 3) (6 7).
        const __m256i s0 = _mm256_add_epi16(a0, b0), s1 = _mm256_add_epi16(a1, b1);
        const __m256i blocks = _mm256_unpacklo_epi64(_mm256_add_epi16(s0, _mm256_srli_si256(s0, 8)),
                                                     _mm256_add_epi16(s1, _mm256_srli_si256(s1, 8)));
        const __m256i uv = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(blocks, ku), _mm256_madd_epi16(blocks, kv)),
                             _mm256_set1_epi32(kChromaBias)),
            10);
        // U of blocks 0 2 and V of 0 2 | U of 1 3 and V of 1 3, then in order: U 0 1 2 3, V 0 1 2 3.
        const __m256i uv8 = _mm256_packus_epi16(_mm256_packus_epi32(uv, uv), _mm256_setzero_si256());
        const __m128i both = _mm_shuffle_epi8(
            _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(uv8, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4))),
            _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
        const uint32_t u = uint32_t(_mm_cvtsi128_si32(both)), v = uint32_t(_mm_extract_epi32(both, 1));
        std::memcpy(a.u + j / 2, &u, 4);
        std::memcpy(a.v + j / 2, &v, 4);
    }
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

// Two neighbouring output columns down `count` rows (even) of blended rows, straight to I420: a
// pair of rows of the turned area and the chroma row they share.
void blendAcross(const Across& a, int count) {
    int j = 0;
#if defined(VISTREL_X86)
    if (kHasAvx2) j = blendAcrossAvx2(a, count);
#endif
    for (; j < count; j += 2) {
        int sum[3] = {};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 2; ++k) {
                const uint32_t px = blendPair(a.rows + size_t(j + k) * a.stride + a.near[c], a.pairs[c]);
                const int b = int(px & 0xFF), g = int(px >> 8 & 0xFF), r = int(px >> 16 & 0xFF);
                a.luma[c][j + k] = uint8_t((25 * b + 129 * g + 66 * r + kLumaBias) >> 8);
                sum[0] += b, sum[1] += g, sum[2] += r;
            }
        a.u[j / 2] = uint8_t((112 * sum[0] - 74 * sum[1] - 38 * sum[2] + kChromaBias) >> 10);
        a.v[j / 2] = uint8_t((112 * sum[2] - 94 * sum[1] - 18 * sum[0] + kChromaBias) >> 10);
    }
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
    // Upright: one blended row at a time, reduced along into the band, which is then converted.
    // Turned: the band's rows blended first; then each pair of output columns, read down all of
    // them, is a pair of the area's rows, converted as it is made.
    // Rows are an odd number of cache lines apart, so that a column read down the band spreads
    // over all of the first-level cache's sets instead of a few.
    const size_t stride = (span + 15) / 16 % 2 ? (span + 15) / 16 * 16 : (span + 15) / 16 * 16 + 16;
    rows_.buffer.resize(stride * size_t(turn ? kBandRows : 1));
    if (!turn) band_.resize(size_t(kBandRows) * size_t(width));

    auto plane = [&dst](int plane, int px, int py) {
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
        if (!turn) {
            libyuv::ARGBToI420(reinterpret_cast<const uint8_t*>(band_.data()), width * 4, plane(0, x, y + top),
                               dst.bytesPerRowOfPlane(0), plane(1, x, y + top), dst.bytesPerRowOfPlane(1),
                               plane(2, x, y + top), dst.bytesPerRowOfPlane(2), width, rows);
            continue;
        }
        // Output column i is the area's row width − 1 − i: the image's left edge runs along the
        // area's bottom, its top row down the area's left side.
        for (int i = 0; i < width; i += 2) {
            const int row = y + width - 2 - i;  // the upper of the pair, on a chroma row
            Across across{rows_.buffer.data(),
                          stride,
                          {columns_.near[size_t(i)], columns_.near[size_t(i) + 1]},
                          {columns_.pairs.data() + size_t(i) * 8, columns_.pairs.data() + size_t(i + 1) * 8},
                          {plane(0, x + top, row + 1), plane(0, x + top, row)},
                          plane(1, x + top, row),
                          plane(2, x + top, row)};
            blendAcross(across, rows);
        }
    }
}

}  // namespace av
