#pragma once
// A write that failed for want of space, and how the app says so, for every writer alike: the
// recorder, the editor.

#include "av/MediaTypes.h"

#include <cerrno>

// How the tip begins when a write failed for want of space, whatever was being written.
inline constexpr const char* kOutOfSpaceWords = "存储空间不足，";

// Whether the disk, the user's quota or the largest file allowed ran out: the system's error
// number as the writers carry it, or negated as FFmpeg passes it on.
inline bool isOutOfSpace(const av::Error& error) {
    for (int number : {ENOSPC, EDQUOT, EFBIG})
        if (error.code == number || error.code == -number) return true;
    return false;
}
