#pragma once
// The publish page's screen: the cover with its resume button, the size (or the part uploaded),
// the title and game fields with the game-kind list under them, the target buttons, and the
// overlay that covers the targets while an upload runs. It is laid out once for the screen it is
// made for; its page wires the controls and decides what shows.

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class SharePageView : public ui::View {
public:
    // A target's picture and caption; its button is tagged with its place in the list.
    struct TargetFace {
        const char* picture;
        const char* caption;
    };

    static constexpr const char* kResumeTitle = "继续上传";

    // `title` fills the title field; `videoSize` (bytes) is the size shown under the cover.
    SharePageView(const ui::Rect& frame, const std::string& title, uint64_t videoSize,
                  std::span<const TargetFace> targets);

    // A row of the game-kind list, reused from `table` when it holds one.
    static std::shared_ptr<ui::TableViewCell> gameKindCell(ui::TableView& table, const std::string& text);

    const std::shared_ptr<ui::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<ui::ImageView>& preImgView() const { return preImgView_; }
    const std::shared_ptr<ui::Button>& resumeBtn() const { return resumeBtn_; }
    const std::shared_ptr<ui::View>& isUploadSizeBg() const { return isUploadSizeBg_; }
    const std::shared_ptr<ui::Label>& isUploadSize() const { return isUploadSize_; }
    const std::shared_ptr<ui::Label>& isUploadSize2() const { return isUploadSize2_; }
    const std::shared_ptr<ui::TextField>& videoTitle() const { return videoTitle_; }
    const std::shared_ptr<ui::TextField>& videoType() const { return videoType_; }
    const std::shared_ptr<ui::Button>& searchBtn() const { return searchBtn_; }
    const std::shared_ptr<ui::TableView>& dropTabelView() const { return dropTabelView_; }
    const std::vector<std::shared_ptr<ui::Button>>& shareBtns() const { return shareBtns_; }
    const std::shared_ptr<ui::View>& tipsBg() const { return tipsBg_; }
    const std::shared_ptr<ui::ProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<ui::Button>& pauseBtn() const { return pauseBtn_; }
    const std::shared_ptr<ui::Button>& greatVideosBtn() const { return greatVideosBtn_; }

    // A touch that ends on the page itself (not on a control) ends the title's editing.
    void touchesEnded(ui::Touch& touch) override;

private:
    void addShareButton(int index, const TargetFace& face);
    void addUploadingOverlay();
    void addGameKindList();

    std::shared_ptr<ui::Button> backButton_;
    std::shared_ptr<ui::ImageView> preImgView_;
    std::shared_ptr<ui::Button> resumeBtn_;
    std::shared_ptr<ui::View> isUploadSizeBg_;
    std::shared_ptr<ui::Label> isUploadSize_, isUploadSize2_;
    std::shared_ptr<ui::TextField> videoTitle_, videoType_;
    std::shared_ptr<ui::Button> searchBtn_;
    std::shared_ptr<ui::TableView> dropTabelView_;
    std::shared_ptr<ui::Label> shareLable_;
    std::vector<std::shared_ptr<ui::Button>> shareBtns_;
    // The bottom of the first row's captions: the second row sits under it.
    double collectionY_ = 0;
    std::shared_ptr<ui::View> tipsBg_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::shared_ptr<ui::Button> pauseBtn_;
    std::shared_ptr<ui::Button> greatVideosBtn_;
};
