#include "av/CameraCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos) return true;
    return false;
}

// The device inputs bring dozens of libraries with them: a process that never asks for a camera
// loads none of them, and the first camera use brings in the inputs the camera reads through.
TEST(CameraCapture, ItsLibraryIsLoadedAtTheFirstCameraUseOnly) {
    EXPECT_FALSE(mapped("libavdevice")) << "linked into the process";
    EXPECT_EQ(av_find_input_format("video4linux2"), nullptr);

    av::Error error;
    ASSERT_TRUE(av::CameraCapture::loadLibrary(&error)) << error.message;
    EXPECT_TRUE(mapped("libavdevice"));
    EXPECT_NE(av_find_input_format("video4linux2"), nullptr) << "its inputs reach the linked libavformat";
    EXPECT_TRUE(av::CameraCapture::loadLibrary(&error)) << "a second use finds it loaded";
}

}  // namespace
