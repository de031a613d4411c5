#pragma once
// Pictures converted and scaled by swscale, inside the memory its contract covers.
//
// swscale's vector code reads and writes whole blocks, past the end of a row and past the last
// row, whenever a width is not a multiple of its block (a 540-pixel-wide picture into tight BGRA
// rows overruns the buffer). Frames that FFmpeg allocates itself, with its aligned rows and padded
// planes, allow for that; a caller's own tight rows do not, and the overrun happens inside the
// library, where no sanitizer sees it. So swscale only ever reads and writes FFmpeg's own frames
// here, and a caller's pixels are copied in or out row by row, exactly their width.

#include <cstdint>

struct AVFrame;
struct SwsContext;

namespace av {

class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // `source` scaled and converted into `target`. Both must be frames whose buffers FFmpeg
    // allocated (a decoder's, or av_frame_get_buffer's); `target`'s format and size say what it
    // becomes. False when either is not such a frame or the conversion is not possible.
    bool convert(const AVFrame& source, AVFrame& target);
    // `source` scaled to `width` × `height` BGRA, written as `height` rows of `width` × 4 bytes at
    // `pixels`, `bytesPerRow` apart. Nothing else at `pixels` is written.
    bool toBGRA(const AVFrame& source, int width, int height, uint8_t* pixels, int bytesPerRow);
    // `width` × `height` BGRA pixels at `pixels` (rows `bytesPerRow` apart; nothing past each row's
    // `width` × 4 bytes is read) converted into `target`, a frame as `convert` takes it.
    bool fromBGRA(const uint8_t* pixels, int bytesPerRow, int width, int height, AVFrame& target);

private:
    // A BGRA frame of FFmpeg's own, kept while the size stays.
    AVFrame* staging(int width, int height);

    SwsContext* context_ = nullptr;
    AVFrame* staging_ = nullptr;
};

}  // namespace av
