#include "av/CameraCapture.h"

#include "av/FFmpegSupport.h"
#include "av/PictureConverter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
}

namespace av {

using namespace detail;

namespace {

constexpr const char* kDomain = "av.camera";

const AVInputFormat* captureFormat() {
    static const AVInputFormat* format = [] {
        avdevice_register_all();
        return av_find_input_format("video4linux2");
    }();
    return format;
}

InputFormatPtr openDevice(const std::string& device, Error* error) {
    const AVInputFormat* format = captureFormat();
    if (!format) {
        if (error) *error = Error{kDomain, ENOSYS, "no video capture input"};
        return nullptr;
    }
    quietLibraryLogs();
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, device.c_str(), format, nullptr);
    if (rc < 0) {
        if (error) *error = ffmpegError("cannot open " + device, rc);
        return nullptr;
    }
    InputFormatPtr ctx(raw);
    if ((rc = avformat_find_stream_info(ctx.get(), nullptr)) < 0) {
        if (error) *error = ffmpegError("cannot read " + device, rc);
        return nullptr;
    }
    return ctx;
}

std::shared_ptr<PixelBuffer> grab(const std::string& device, Error* error) {
    auto input = openDevice(device, error);
    if (!input) return nullptr;
    int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        if (error) *error = Error{kDomain, ENOENT, device + " gives no pictures"};
        return nullptr;
    }
    AVStream* st = input->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) {
        if (error) *error = Error{kDomain, ENOSYS, "no decoder for " + device};
        return nullptr;
    }
    CodecContextPtr codec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), st->codecpar);
    if (int rc = avcodec_open2(codec.get(), decoder, nullptr); rc < 0) {
        if (error) *error = ffmpegError("cannot decode " + device, rc);
        return nullptr;
    }
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // A camera's first pictures can be dark while it adjusts; the tenth is taken.
    int wanted = 10;
    for (int reads = 0; reads < 200; ++reads) {
        if (int rc = av_read_frame(input.get(), packet.get()); rc < 0) {
            if (error) *error = ffmpegError("cannot read " + device, rc);
            return nullptr;
        }
        bool ours = packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
        if (!ours || avcodec_receive_frame(codec.get(), frame.get()) < 0) continue;
        if (--wanted > 0) {
            av_frame_unref(frame.get());
            continue;
        }
        auto picture = std::make_shared<PixelBuffer>(frame->width, frame->height);
        PictureConverter converter;
        if (!converter.toBGRA(*frame, frame->width, frame->height, picture->baseAddress(), picture->bytesPerRow()))
            break;
        return picture;
    }
    if (error) *error = Error{kDomain, EIO, device + " gave no picture"};
    return nullptr;
}

}  // namespace

std::vector<std::string> CameraCapture::devices() {
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind("video", 0) != 0) continue;
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
        found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> usable;
    for (const auto& device : found)
        if (openDevice(device, nullptr)) usable.push_back(device);
    return usable;
}

std::shared_ptr<PixelBuffer> CameraCapture::takePicture(Error* error) {
    auto devices = CameraCapture::devices();
    if (devices.empty()) {
        if (error) *error = Error{kDomain, ENODEV, "no camera"};
        return nullptr;
    }
    for (const auto& device : devices)
        if (auto picture = grab(device, error)) return picture;
    return nullptr;
}

}  // namespace av
