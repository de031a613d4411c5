#include "av/CameraCapture.h"

#include "av/FFmpegSupport.h"
#include "av/PictureConverter.h"
#include "lazyload/LazyLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

extern "C" {
#include <libavdevice/version_major.h>
#include <libavformat/avformat.h>
}

namespace av {

using namespace detail;

namespace {

constexpr const char* kDomain = "av.camera";

// The device input library, the one built against: the same major version as the FFmpeg that
// is linked, so it registers its inputs with the libavformat already loaded.
constexpr const char* kDeviceLibrary = "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);

struct CaptureInput {
    const AVInputFormat* format = nullptr;
    std::string failure;  // why there is none
};

// The device inputs pull in dozens of libraries (sound servers, display and disc-drive access)
// that only the camera needs: they are loaded on the first call, not at every start. The library
// stays loaded for the life of the process, as its inputs are then registered.
const CaptureInput& captureInput() {
    static const CaptureInput input = [] {
        CaptureInput in;
        // Never while the process exits: see the lazy loader.
        void* library = lazyload::openLibrary(kDeviceLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            in.failure = std::string("the camera's library cannot be loaded: ") + (why ? why : kDeviceLibrary);
            return in;
        }
        auto registerAll = reinterpret_cast<void (*)()>(dlsym(library, "avdevice_register_all"));
        if (!registerAll) {
            in.failure = std::string(kDeviceLibrary) + " has no device inputs to register";
            return in;
        }
        registerAll();
        in.format = av_find_input_format("video4linux2");
        if (!in.format) in.failure = "no video capture input";
        return in;
    }();
    return input;
}

InputFormatPtr openDevice(const std::string& device, Error* error) {
    const CaptureInput& input = captureInput();
    const AVInputFormat* format = input.format;
    if (!format) {
        if (error) *error = Error{kDomain, ENOSYS, input.failure};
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

bool CameraCapture::loadLibrary(Error* error) {
    const CaptureInput& input = captureInput();
    if (!input.format && error) *error = Error{kDomain, ENOSYS, input.failure};
    return input.format != nullptr;
}

namespace {

// The capture device nodes, without opening them (nothing of the camera's library is needed).
std::vector<std::string> deviceNodes() {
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
    return found;
}

}  // namespace

std::vector<std::string> CameraCapture::devices() {
    std::vector<std::string> usable;
    for (const auto& device : deviceNodes())
        if (openDevice(device, nullptr)) usable.push_back(device);
    return usable;
}

std::shared_ptr<PixelBuffer> CameraCapture::takePicture(Error* error) {
    // A machine with device nodes whose library cannot be loaded says so, not just "no camera".
    if (!deviceNodes().empty() && !loadLibrary(error)) return nullptr;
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
