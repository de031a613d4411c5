/*
 * Opens a movie through FFmpeg from a file: URL, an http(s) address or a plain path, limiting each
 * kind to the protocols it may use, then reads the stream information before returning the owning
 * context. Streaming addresses start network support once, verify TLS against the first
 * certificate bundle found, and set a read timeout and user agent. An optional atomic flag becomes
 * the context's interrupt callback, so a blocking open or read stops once it turns true.
 */
#include "av/MediaInput.h"

#include "base/URL.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <filesystem>
#include <mutex>

namespace av {

namespace {

// Tried in order; only the first that exists is passed as ca_file, and none is set when neither
// exists.
const char* const kCertificates[] = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"};

}  // namespace

bool isStreamingAddress(const std::string& address) {
    const auto url = base::URL::parse(address);
    return url && (url->scheme == "http" || url->scheme == "https") && !url->host.empty();
}

detail::InputFormatPtr openMediaInput(const std::string& pathOrAddress, Error* error, double timeOutSeconds,
                                      const std::atomic<bool>* cancelled) {
    detail::quietLibraryLogs();
    std::string target = pathOrAddress;
    AVDictionary* options = nullptr;
    const auto url = base::URL::parse(pathOrAddress);
    if (url && url->scheme == "file") {
        target = url->filePath();
    } else if (isStreamingAddress(pathOrAddress)) {
        static std::once_flag network;
        std::call_once(network, [] { avformat_network_init(); });
        av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
        av_dict_set(&options, "tls_verify", "1", 0);
        for (const char* bundle : kCertificates) {
            std::error_code ec;
            if (std::filesystem::exists(bundle, ec)) {
                av_dict_set(&options, "ca_file", bundle, 0);
                break;
            }
        }
        // FFmpeg takes rw_timeout in microseconds: the default 15 seconds gives 15000000.
        av_dict_set_int(&options, "rw_timeout", int64_t(timeOutSeconds * 1e6), 0);
        av_dict_set(&options, "user_agent", "Vistrel", 0);
    } else if (url && url->scheme.size() > 1) {
        if (error) *error = Error{"av.input", AVERROR_PROTOCOL_NOT_FOUND, "not a movie address: " + url->scheme};
        return nullptr;
    } else {
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (cancelled) {
        raw->interrupt_callback.callback = [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; };
        raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancelled);
    }
    // On failure FFmpeg frees the context itself, so raw is wrapped only after success.
    int rc = avformat_open_input(&raw, target.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        if (error) *error = detail::ffmpegError("cannot open the movie", rc);
        return nullptr;
    }
    detail::InputFormatPtr ctx(raw);
    rc = avformat_find_stream_info(ctx.get(), nullptr);
    if (rc < 0) {
        if (error) *error = detail::ffmpegError("cannot read the movie's streams", rc);
        return nullptr;
    }
    return ctx;
}

}  // namespace av
