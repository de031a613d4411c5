#include "av/FFmpegSupport.h"

#include <cmath>

namespace av::detail {

namespace {
int32_t fixed(double v, int fractionBits) { return int32_t(std::lround(v * double(1LL << fractionBits))); }
double unfixed(int32_t v, int fractionBits) { return double(v) / double(1LL << fractionBits); }
}  // namespace

void writeDisplayMatrix(const AffineTransform& t, int32_t m[9]) {
    m[0] = fixed(t.a, 16);
    m[1] = fixed(t.b, 16);
    m[2] = 0;
    m[3] = fixed(t.c, 16);
    m[4] = fixed(t.d, 16);
    m[5] = 0;
    m[6] = fixed(t.tx, 16);
    m[7] = fixed(t.ty, 16);
    m[8] = 1 << 30;
}

AffineTransform readDisplayMatrix(const int32_t m[9]) {
    return AffineTransform{unfixed(m[0], 16), unfixed(m[1], 16), unfixed(m[3], 16),
                           unfixed(m[4], 16), unfixed(m[6], 16), unfixed(m[7], 16)};
}

}  // namespace av::detail
