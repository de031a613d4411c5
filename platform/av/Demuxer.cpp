/*
 * Opens a file with its streams probed and, for CAF, reads its packet table, from which
 * soundStartIn gives the priming frames in a stream's time base.
 */
#include "av/Demuxer.h"

namespace av::detail {

std::shared_ptr<Demuxer> Demuxer::open(const std::string& path, Error* error) {
    auto context = openInput(path, error);
    if (!context) return nullptr;
    auto demuxer = std::make_shared<Demuxer>();
    demuxer->path_ = path;
    if (std::string(context->iformat->name) == "caf") demuxer->packetTable_ = cafPacketTable(path);
    demuxer->context_ = std::move(context);
    return demuxer;
}

int64_t Demuxer::soundStartIn(const AVStream* stream) const {
    if (!packetTable_ || stream->codecpar->sample_rate <= 0) return 0;
    // Rounds to nearest: 1024 priming frames at 48000 Hz in a 1/1000 time base give 21.
    return av_rescale_q(int64_t(packetTable_->primingFrames), AVRational{1, stream->codecpar->sample_rate},
                        stream->time_base);
}

}  // namespace av::detail
