#include "av/CameraCapture.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The device inputs bring dozens of libraries with them: a process that never asks for a camera
// loads none of them, and the first camera use brings in the inputs the camera reads through.
TEST(CameraCapture, ItsLibraryIsLoadedAtTheFirstCameraUseOnly) {
    EXPECT_FALSE(testsupport::libraryMapped("libavdevice")) << "linked into the process";
    EXPECT_EQ(av_find_input_format("video4linux2"), nullptr);

    av::Error error;
    ASSERT_TRUE(av::CameraCapture::loadLibrary(&error)) << error.message;
    EXPECT_TRUE(testsupport::libraryMapped("libavdevice"));
    EXPECT_NE(av_find_input_format("video4linux2"), nullptr) << "its inputs reach the linked libavformat";
    EXPECT_TRUE(av::CameraCapture::loadLibrary(&error)) << "a second use finds it loaded";
}

}  // namespace
