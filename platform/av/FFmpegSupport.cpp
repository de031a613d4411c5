/*
 * Sets up FFmpeg inputs by scheme, with network options and protocol limits for http(s) and a
 * file-only limit otherwise, and converts track transforms to and from a fixed-point display
 * matrix.
 */
#include "av/FFmpegSupport.h"

#include "base/AppIdentity.h"
#include "base/URL.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <cmath>
#include <filesystem>
#include <mutex>

namespace av::detail {

namespace {
// A stream that sends nothing for this long has failed.
constexpr double kReadTimeOutSeconds = 15;
// The first bundle that exists is used; with none, no ca_file is set.
const char* const kCertificates[] = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"};
// Scales by 2^fractionBits and rounds: 1.5 at 16 bits is 98304.
int32_t fixed(double v, int fractionBits) { return int32_t(std::lround(v * double(1LL << fractionBits))); }
double unfixed(int32_t v, int fractionBits) { return double(v) / double(1LL << fractionBits); }
}  // namespace

// a, b, c, d, tx, ty go to slots 0, 1, 3, 4, 6, 7 in 16.16; slots 2 and 5 are zero and slot 8 is
// 1.0 in 2.30.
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

// Only the six affine slots are read; the third column is ignored.
AffineTransform readDisplayMatrix(const int32_t m[9]) {
    return AffineTransform{unfixed(m[0], 16), unfixed(m[1], 16), unfixed(m[3], 16),
                           unfixed(m[4], 16), unfixed(m[6], 16), unfixed(m[7], 16)};
}

void addNetworkOptions(const std::string& path, AVDictionary** options) {
    const auto url = base::URL::parse(path);
    if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) return;
    static std::once_flag network;
    // call_once initialises the network layer once per process, even with concurrent callers.
    std::call_once(network, [] { avformat_network_init(); });
    av_dict_set(options, "protocol_whitelist", "http,https,tcp,tls", 0);
    av_dict_set(options, "tls_verify", "1", 0);
    for (const char* bundle : kCertificates) {
        std::error_code ec;
        if (std::filesystem::exists(bundle, ec)) {
            av_dict_set(options, "ca_file", bundle, 0);
            break;
        }
    }
    // rw_timeout is in microseconds: 15 s becomes 15000000.
    av_dict_set_int(options, "rw_timeout", int64_t(kReadTimeOutSeconds * 1e6), 0);
    av_dict_set(options, "user_agent", base::appIdentity().name.c_str(), 0);
}

InputFormatPtr openInput(const std::string& pathOrAddress, Error* error) {
    quietLibraryLogs();
    std::string target = pathOrAddress;
    AVDictionary* options = nullptr;
    const auto url = base::URL::parse(pathOrAddress);
    if (url && url->scheme == "file") {
        target = url->filePath();
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    } else if (url && (url->scheme == "http" || url->scheme == "https") && !url->host.empty()) {
        addNetworkOptions(pathOrAddress, &options);
    } else if (url && url->scheme.size() > 1) {
        if (error) *error = Error{"av.input", AVERROR_PROTOCOL_NOT_FOUND, "not a movie address: " + url->scheme};
        return nullptr;
    } else {
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    }
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, target.c_str(), nullptr, &options);
    // Freed whether or not the open succeeded; the open leaves unused options in the dictionary.
    av_dict_free(&options);
    if (rc < 0) {
        if (error) *error = ffmpegError("cannot open " + pathOrAddress, rc);
        return nullptr;
    }
    // Owned from here, so the failure return below closes the input.
    InputFormatPtr ctx(raw);
    rc = avformat_find_stream_info(ctx.get(), nullptr);
    if (rc < 0) {
        if (error) *error = ffmpegError("cannot read streams of " + pathOrAddress, rc);
        return nullptr;
    }
    return ctx;
}

}  // namespace av::detail
