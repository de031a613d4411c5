#pragma once
// A media file opened for reading with its streams probed. An Asset opens one and its tracks
// carry it, so an export of those tracks reads the file without opening and probing it again.

#include "av/CafAudioFile.h"
#include "av/FFmpegSupport.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace av::detail {

class Demuxer {
public:
    static std::shared_ptr<Demuxer> open(const std::string& path, Error* error);

    AVFormatContext* context() const { return context_.get(); }
    const std::string& path() const { return path_; }
    // A CAF file's packet table; nullopt for other files.
    const std::optional<CafPacketTable>& packetTable() const { return packetTable_; }
    // Where the sound of `stream` starts in its packets' times: a CAF file's packets count the
    // encoder's priming. Zero for a movie, whose edit list its demuxer applies itself.
    int64_t soundStartIn(const AVStream* stream) const;
    // True for the first caller only: one reader at a time moves through the file.
    bool claim() { return !claimed_.exchange(true); }

private:
    InputFormatPtr context_;
    std::string path_;
    std::optional<CafPacketTable> packetTable_;
    std::atomic<bool> claimed_{false};
};

}  // namespace av::detail
