#include "av/LibraryLogs.h"

#include "base/Log.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace av {

namespace {

std::string trimmed(const char* text) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

void ffmpegLine(void* object, int level, const char* format, va_list args) {
    // Debug and trace levels are the libraries' own chatter, not worth even a debug line.
    if (level > AV_LOG_INFO) return;
    char line[1024];
    // The prefix (the reporting component) goes before each new line only.
    thread_local int printPrefix = 1;
    av_log_format_line2(object, level, format, args, line, sizeof line, &printPrefix);
    const std::string text = trimmed(line);
    if (!text.empty()) base::log::debug("ffmpeg: " + text);
}

// alsa-lib's handler has no va_list form: the arguments are gathered here.
void alsaLine(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string where = std::string(file ? file : "?") + ":" + std::to_string(line);
    if (function) where += " " + std::string(function);
    std::string message = "alsa: " + where + ": " + trimmed(text);
    if (error) message += ": " + std::string(snd_strerror(error));
    base::log::debug(message);
}

}  // namespace

void routeLibraryLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_callback(&ffmpegLine);
        // The sound devices are opened through a library that loads this same alsa-lib, whose
        // handler is process-wide.
        snd_lib_error_set_handler(&alsaLine);
    });
}

}  // namespace av
