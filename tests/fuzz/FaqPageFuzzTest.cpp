// The feedback screen's FAQ tab fed broken pages by the stand-in feedback service: nothing,
// no markup at all, a picture, markup cut short or nested without end, error statuses. Nothing
// crashes, the spinner stops every time, and the real page still shows afterwards.

#include "AppFixture.h"

#include "feedback/ZLFeedbackViewController.h"
#include "kits/Feedback.h"
#include "ui/ActivityIndicatorView.h"
#include "web/WebView.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kFaqPath = "/feedback/faq";

class FaqPageFuzzTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        launch();
        page = std::dynamic_pointer_cast<ZLFeedbackViewController>(kits::Feedback::shared().feedbackViewController());
        ASSERT_TRUE(page);
        mainController().presentViewController(page, false);
        driver.advance(1);
        driver.settle();
        waitFor([] { return kits::Feedback::shared().requestsInFlight() == 0; });
    }
    void TearDown() override {
        server.clearFaults();
        AppTest::TearDown();
    }
    // Opens the FAQ tab and waits until its spinner stops.
    void openFaq() {
        const size_t asked = server.requestsTo(kFaqPath).size();
        page->touchFaqView();
        ASSERT_TRUE(page->faqViewIndicator());
        EXPECT_TRUE(waitFor([&] { return !page->faqViewIndicator()->isAnimating(); })) << "the spinner never stops";
        driver.settle();
        EXPECT_EQ(server.requestsTo(kFaqPath).size(), asked + 1) << "the tab did not ask";
    }

    std::shared_ptr<ZLFeedbackViewController> page;
};

TEST_F(FaqPageFuzzTest, ABrokenPageStopsTheSpinnerAndTheRealOneStillShows) {
    const std::string png = [] {
        const auto data = ui::Image::withColor(ui::Color::red(), {8, 8})->pngData();
        return std::string(data.begin(), data.end());
    }();
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "<div>";
    deep += "深";
    const struct {
        const char* what;
        int status;
        const char* type;
        std::string body;
    } cases[] = {
        {"nothing", 200, "text/html; charset=utf-8", ""},
        {"a server reply", 200, "application/json", R"({"result":true,"data":[]})"},
        {"a picture", 200, "image/png", png},
        {"a picture called a page", 200, "text/html", png},
        {"markup cut short", 200, "text/html", "<!DOCTYPE html><html><head><title>FA"},
        {"unclosed tags", 200, "text/html", "<html><body><h3><p><b><i>问题"},
        {"tags nested without end", 200, "text/html", deep},
        {"a megabyte of one line", 200, "text/html", "<p>" + std::string(1 << 20, 'x')},
        {"bytes that are no text", 200, "text/html; charset=utf-8", "<p>\xff\xfe\xc0\x80\xed\xa0\x80</p>"},
        {"a script that throws", 200, "text/html", "<script>document.title = null.x;</script><p>a</p>"},
        {"not found", 404, "text/html", "<html><body>404</body></html>"},
        {"a server error", 500, "text/html", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setReply(kFaqPath, c.status, c.type, c.body);
        openFaq();
        if (HasFatalFailure()) return;
        EXPECT_FALSE(page->faqView()->isHidden());
    }
    server.clearFaults();
    openFaq();
    EXPECT_EQ(page->faqView()->title(), "FAQ") << "the real page no longer shows";
}

}  // namespace

namespace {

// Heavy and hostile FAQ pages: a script that never ends, one that eats memory, a hundred thousand
// nested tags. Each page shows its text, its load ends, and the screen takes a tap meanwhile.
TEST_F(FaqPageFuzzTest, AHeavyOrHostilePageShowsAndTheScreenKeepsAnswering) {
    using testsupport::repeated;
    const struct {
        const char* what;
        std::string body;
        std::string shown;
    } cases[] = {
        {"a script that never ends", "<title>FAQ</title><p>常见问题</p><script>while (true) {}</script>", "常见问题"},
        {"a script that eats memory", "<title>FAQ</title><p>常见问题</p><script>var s = 'x'; for (;;) s += s;</script>",
         "常见问题"},
        {"tags nested a hundred thousand deep", "<title>FAQ</title>" + repeated("<span>", 100000) + "深处的问题",
         "深处的问题"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setReply(kFaqPath, 200, "text/html; charset=utf-8", c.body);
        const size_t asked = server.requestsTo(kFaqPath).size();
        page->touchFaqView();
        ASSERT_TRUE(waitFor([&] { return server.requestsTo(kFaqPath).size() > asked; }));
        // While the page is on its way, the conversation tab is tapped and back.
        const bool loading = page->faqView()->isLoading();
        ASSERT_TRUE(driver.tap(*page->feedbackButton()));
        EXPECT_FALSE(page->feedbackView()->isHidden()) << "the tap was taken";
        EXPECT_TRUE(loading);
        page->touchFaqView();
        EXPECT_TRUE(waitFor([&] { return !page->faqViewIndicator()->isAnimating(); })) << "the page never ended";
        driver.settle();
        std::string shown;
        for (const auto& view : page->faqView()->scrollView()->subviews()) {
            if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) shown += label->text();
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(page->faqView()->title(), "FAQ");
    }
}

}  // namespace
