#pragma once
// Opens a movie for reading by a local path or by an address: file, http or https. Over http(s)
// the movie streams: FFmpeg's own client reads it as it plays and a seek asks the server for a
// byte range. TLS peers are verified, only file, http and https are spoken (a playlist or a
// redirect cannot lead anywhere else), and a server that stalls fails the read.

#include "av/FFmpegSupport.h"

#include <atomic>
#include <string>

namespace av {

// True for "http://" and "https://" addresses.
bool isStreamingAddress(const std::string& address);

// Reads the stream information too. `timeOutSeconds`: how long a stalled read may wait.
// `cancelled`, when given, ends a blocking open or read as soon as it turns true; it must outlive
// the input.
detail::InputFormatPtr openMediaInput(const std::string& pathOrAddress, Error* error = nullptr,
                                      double timeOutSeconds = 15, const std::atomic<bool>* cancelled = nullptr);

}  // namespace av
