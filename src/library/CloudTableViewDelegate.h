#pragma once
// What the cloud list tells the video manager; a message the delegate does not override is not
// sent anywhere.

#include "ui/GestureRecognizer.h"
#include "ui/Image.h"

#include <memory>
#include <string>

class CloudTableViewDelegate {
public:
    virtual ~CloudTableViewDelegate() = default;
    // playVideo:qiniuKey:videoName: — a row's video tapped outside edit mode.
    virtual void playVideo(const std::string& url, const std::string& qnKey, const std::string& name) {
        (void)url, (void)qnKey, (void)name;
    }
    // shareVideo:coverImg:videoName: — a row's share button tapped outside edit mode.
    virtual void shareVideo(const std::string& qnKey, const std::shared_ptr<ui::Image>& coverImg,
                            const std::string& name) {
        (void)qnKey, (void)coverImg, (void)name;
    }
    // A row, or one of its buttons, tapped in edit mode.
    virtual void didSelectRowAtIndex(int row) { (void)row; }
    // A long press on a row's video has begun.
    virtual void longPressCloudTableViewCell(ui::GestureRecognizer& recognizer) { (void)recognizer; }
};
