/*
 * Tests WebView end to end, loading file and local-server pages and checking the delegate's
 * reports, the views laid out in its scroll view, video sources, stopped scripts and deeply nested
 * markup. Each case gets a 320 by 568 view whose delegate, Reports, records start, finish and
 * fail. load clears that record, waits for an end, drains the main loop and lays out, so the
 * checks see the finished page. shown<T> picks the scroll view's direct subviews of one type, in
 * order, which is how text, pictures and videos are found.
 */
#include "web/VideoElementView.h"
#include "web/WebView.h"
#include "web/ScriptMessage.h"

#include "base/FileManager.h"
#include "base/URL.h"
#include "devserver/ServerFixture.h"
#include "MediaProbe.h"
#include "TestSupport.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "../net/LocalServer.h"

namespace {

using web::LoadError;
using web::WebView;

// Records the delegate's reports in order, and whether each came on the main thread.
struct Reports : web::WebViewDelegate {
    std::vector<std::string> calls;
    bool onMainThread = true;
    LoadError error;
    void note(const std::string& call) {
        calls.push_back(call);
        // Once any report arrives off the main thread, this stays false for the rest of the test.
        onMainThread = onMainThread && base::RunLoop::isMainThread();
    }
    void webViewDidStartLoad(WebView&) override { note("start"); }
    void webViewDidFinishLoad(WebView&) override { note("finish"); }
    void webViewDidFailLoadWithError(WebView&, const LoadError& e) override {
        error = e;
        note("fail");
    }
    // True only when the last report ends a load, so a start with no end yet does not count.
    bool ended() const { return !calls.empty() && (calls.back() == "finish" || calls.back() == "fail"); }
};

class WebViewTest : public testsupport::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        webView = std::make_shared<WebView>(ui::Rect{0, 0, 320, 568});
        webView->setDelegate(reports);
    }
    // Loads and waits for this load's end.
    void load(const std::string& url) {
        reports->calls.clear();
        webView->loadRequest(url);
        ASSERT_TRUE(waitFor([&] { return reports->ended(); }));
        // Reports still queued after the end are delivered before the caller checks them.
        base::RunLoop::main().runUntilIdle();
        // The page's views are placed only on layout, so frames are checked after this call.
        webView->layoutIfNeeded();
    }
    std::string page(const std::string& name, const std::string& markup) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(base::files::writeAtomically(path, markup));
        return base::URL::fileURL(path).string();
    }
    template <class T>
    std::vector<std::shared_ptr<T>> shown() const {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& view : webView->scrollView()->subviews()) {
            // dynamic_pointer_cast skips subviews of other types and keeps document order for
            // those that match.
            if (auto typed = std::dynamic_pointer_cast<T>(view)) out.push_back(typed);
        }
        return out;
    }

    testsupport::TempDir dir;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::shared_ptr<WebView> webView;
};

TEST_F(WebViewTest, AFilePageIsShownWithItsTitleTextAndPictures) {
    const auto picture = ui::Image::withColor(ui::Color::red(), {40, 20})->pngData();
    ASSERT_TRUE(base::files::writeAtomically(dir.file("red.png"), std::string(picture.begin(), picture.end())));
    const std::string url = page("page.html",
                                 "<html><head><title>帮助</title><style>body{background:#000;color:#fff}</style></head>"
                                 "<body><h1>标题</h1><p>第一段<br>第二行</p><img src=\"red.png\"><p>after</p></body></html>");
    webView->loadRequest(url);
    EXPECT_TRUE(reports->calls.empty());  // reported on a later turn, never from inside loadRequest
    ASSERT_TRUE(waitFor([&] { return reports->ended(); }));
    webView->layoutIfNeeded();
    EXPECT_EQ(reports->calls, (std::vector<std::string>{"start", "finish"}));
    EXPECT_TRUE(reports->onMainThread);
    EXPECT_EQ(webView->title(), "帮助");
    // The scroll view is the web view's first subview, so it lies beneath anything else added
    // later.
    EXPECT_EQ(webView->subviews().front(), webView->scrollView());

    const auto labels = shown<ui::Label>();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->text(), "标题");
    // The h1 text shows in bold, and the br inside the p becomes a newline within one label.
    EXPECT_TRUE(labels[0]->font().bold);
    EXPECT_EQ(labels[1]->text(), "第一段\n第二行");
    // The colours come from the page's style element: white text and a black background on the
    // scroll view.
    EXPECT_EQ(labels[1]->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(webView->scrollView()->backgroundColor(), ui::Color::black());
    const auto images = shown<ui::ImageView>();
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0]->image());
    // The image view takes the picture's own 40 by 20 size.
    EXPECT_EQ(images[0]->frame().size, (ui::Size{40, 20}));
    // Laid out top to bottom in document order.
    EXPECT_LT(labels[0]->frame().maxY(), labels[1]->frame().minY());
    EXPECT_LT(labels[1]->frame().maxY(), images[0]->frame().minY());
    EXPECT_LT(images[0]->frame().maxY(), labels[2]->frame().minY());
    // The content height reaches at least the bottom of the last label, so the whole page can be
    // scrolled into view.
    EXPECT_GE(webView->scrollView()->contentSize().height, labels[2]->frame().maxY());
}

TEST_F(WebViewTest, AnHttpPageLoadsFromTheServer) {
    load(url("static/home.html"));
    EXPECT_EQ(reports->calls, (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(webView->title().empty());
    EXPECT_FALSE(webView->isLoading());
    ASSERT_FALSE(server.requestsTo("static/home.html").empty());
    EXPECT_EQ(server.requestsTo("static/home.html").back().method, "GET");
}

TEST_F(WebViewTest, WhatCannotBeLoadedIsReportedAsAFailure) {
    struct Case {
        std::string url;
        LoadError::Code code;
    };
    // A missing file on the server or on disk is NotFound. A scheme other than http, https or file
    // is UnsupportedURL. http to port 1 is NetworkFailure.
    for (const Case& c : {Case{url("static/missing.html"), LoadError::Code::NotFound},
                          Case{"file:///no/such/page.html", LoadError::Code::NotFound},
                          Case{"javascript:alert(1)", LoadError::Code::UnsupportedURL},
                          Case{"ftp://127.0.0.1/page.html", LoadError::Code::UnsupportedURL},
                          Case{"http://127.0.0.1:1/", LoadError::Code::NetworkFailure}}) {
        SCOPED_TRACE(c.url);
        reports->calls.clear();
        load(c.url);
        // Even a refused URL reports start before fail.
        EXPECT_EQ(reports->calls, (std::vector<std::string>{"start", "fail"}));
        EXPECT_EQ(reports->error.code, c.code);
        EXPECT_TRUE(reports->onMainThread);
        EXPECT_FALSE(webView->isLoading());
    }
}

TEST_F(WebViewTest, StoppingOrReplacingALoadReportsNothingMoreOfIt) {
    testsupport::LocalServer slow;
    slow.serve("/slow.html", "<title>slow</title>", "text/html");
    // hold stops the server from answering, so the load stays in progress until release.
    slow.hold("/slow.html");
    webView->loadRequest(slow.url("/slow.html"));
    ASSERT_TRUE(waitFor([&] { return slow.hits("/slow.html") == 1; }));
    EXPECT_TRUE(webView->isLoading());
    webView->stopLoading();
    // stopLoading ends the load at once, and the reply released next brings no report.
    EXPECT_FALSE(webView->isLoading());
    slow.release("/slow.html");

    // The next load is the only one reported from here on.
    const std::string next = page("next.html", "<title>next</title>");
    webView->loadRequest(slow.url("/slow.html"));
    // Issued back to back, the second request replaces the first. Both report start, only the
    // second finishes, and the title is the file page's.
    webView->loadRequest(next);
    ASSERT_TRUE(waitFor([&] { return reports->ended(); }));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(reports->calls, (std::vector<std::string>{"start", "start", "finish"}));
    EXPECT_EQ(webView->title(), "next");
}

TEST_F(WebViewTest, AVideoElementTakesOnlyHttpAndFileSources) {
    ASSERT_TRUE(mediaprobe::writeSceneMovie(dir.file("movie.mp4"), {.fps = 16, .frames = 160}));
    load(page("video.html",
              "<style>body{margin:0} video{width:100%;height:100%}</style><body><video id=v autoplay></video>"
              "<script>var v = document.getElementById('v'); v.src = 'movie.mp4';</script></body>"));
    const auto videos = webView->videoViews();
    ASSERT_EQ(videos.size(), 1u);
    // The script set src to a relative name, which is resolved against the page's file URL.
    EXPECT_EQ(videos[0]->source(), base::URL::fileURL(dir.file("movie.mp4")).string());
    EXPECT_FALSE(videos[0]->isPaused());  // autoplay
    // Across the whole page.
    EXPECT_EQ(videos[0]->frame(), (ui::Rect{0, 0, 320, 568}));
    // The script side sees the same playing state as the view.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.getElementById('v').paused"), "false");

    for (const std::string refused : {"javascript:alert(1)", "data:video/mp4;base64,AAAA", "vbscript:x"}) {
        // A refused source returns false and leaves the element with no source at all, not the
        // earlier movie.
        EXPECT_FALSE(videos[0]->setSource(refused)) << refused;
        EXPECT_EQ(videos[0]->source(), "");
    }
    // A src set from script goes through the same check.
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById('v').src = 'javascript:alert(1)'");
    EXPECT_EQ(videos[0]->source(), "");
}

TEST_F(WebViewTest, TheBounceSwitchIsTheScrollContentsOwn) {
    load(page("long.html", "<body><p>" + std::string(4000, 'x') + "</p></body>"));
    auto scroll = webView->scrollView();
    EXPECT_TRUE(scroll->bounces());
    // 4000 letters in one paragraph make the content taller than the view.
    EXPECT_GT(scroll->contentSize().height, webView->bounds().size.height);
    scroll->setBounces(false);
    EXPECT_FALSE(webView->scrollView()->bounces());
}

}  // namespace

namespace {

// Whatever a page's script does with its time or memory, the page shows as the script left it,
// its load ends, and the scripts after it do not run.
TEST_F(WebViewTest, APageWhoseScriptWillNotStopStillShowsAndFinishes) {
    // One endless loop and two ways of running out of memory, each placed after a change to the
    // first paragraph.
    for (const std::string script : {"while (true) {}", "var s = 'x'; for (;;) s += s;",
                                     "var a = []; for (;;) a.push(new Array(1000).join('y') + a.length);"}) {
        SCOPED_TRACE(script);
        load(page("terms.html", "<title>条款</title><body><p id=first>使用条款</p><script>"
                                "document.getElementById('first').textContent = '第一条';" +
                                    script + "</script><p>隐私协议</p><script>document.title = 'later';</script></body>"));
        // The load still finishes rather than failing.
        EXPECT_EQ(reports->calls, (std::vector<std::string>{"start", "finish"}));
        // The later script never runs, so the title stays the one in the markup.
        EXPECT_EQ(webView->title(), "条款");
        const auto labels = shown<ui::Label>();
        ASSERT_EQ(labels.size(), 2u);
        // The change made before the stop shows, and the text after the script is still laid out.
        EXPECT_EQ(labels[0]->text(), "第一条");
        EXPECT_EQ(labels[1]->text(), "隐私协议");
    }
}

std::string withoutBreakOpportunities(std::string text) {
    // U+200B takes three bytes in UTF-8, so three bytes are erased at each match.
    for (size_t at; (at = text.find("\u200B")) != std::string::npos;) text.erase(at, 3);
    return text;
}

TEST_F(WebViewTest, APageOfEndlesslyNestedTagsShowsItsText) {
    using testsupport::repeated;
    struct Case {
        std::string what, markup, shown;
    };
    // Each markup nests 100000 tags. In the third case the newlines give no text, so the first
    // label holds only the deepest words.
    for (const auto& c : {Case{"a letter in each", repeated("<span>x", 100000), std::string(100000, 'x')},
                          Case{"text at the bottom", repeated("<b>", 100000) + "深处的文字" + repeated("</b>", 100000),
                               "深处的文字"},
                          Case{"line breaks in each", "<p>" + repeated("<i>\n", 100000) + "底部</p><p>之后</p>", "底部"}}) {
        SCOPED_TRACE(c.what);
        load(page("deep.html", c.markup));
        const auto labels = shown<ui::Label>();
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(withoutBreakOpportunities(labels[0]->text()), c.shown);
        // A nonzero height shows the label was laid out, not only filled with text.
        EXPECT_GT(labels[0]->frame().size.height, 0);
    }
    // From the last case: the paragraph after the deep one still becomes its own label.
    EXPECT_EQ(shown<ui::Label>().back()->text(), "之后");
}

TEST_F(WebViewTest, APageFromTheNetworkCannotShowTheDevicesFiles) {
    const auto picture = ui::Image::withColor(ui::Color::red(), {40, 20})->pngData();
    ASSERT_TRUE(base::files::writeAtomically(dir.file("red.png"), std::string(picture.begin(), picture.end())));
    ASSERT_TRUE(mediaprobe::writeSceneMovie(dir.file("movie.mp4"), {.fps = 16, .frames = 16}));
    const std::string image = base::URL::fileURL(dir.file("red.png")).string();
    const std::string movie = base::URL::fileURL(dir.file("movie.mp4")).string();
    // The image and the first video name file URLs directly, while the second video gets one from
    // script.
    const std::string markup = "<body><img src='" + image + "'><video id=a src='" + movie + "'></video><video id=b></video>"
                               "<script>document.getElementById('b').src = '" + movie + "';</script></body>";
    // The page is served over http from the test server, so its own address is not a file.
    server.setReply("/static/files.html", 200, "text/html; charset=utf-8", markup);
    load(url("static/files.html"));
    ASSERT_EQ(shown<ui::ImageView>().size(), 1u);
    // The image view is created but gets no picture.
    EXPECT_FALSE(shown<ui::ImageView>()[0]->image());
    const auto videos = webView->videoViews();
    ASSERT_EQ(videos.size(), 2u);
    // The file source takes neither from the attribute nor from the script.
    EXPECT_EQ(videos[0]->source(), "");
    EXPECT_EQ(videos[1]->source(), "");

    // The app's own page, itself a file, shows them.
    load(page("files.html", markup));
    ASSERT_EQ(shown<ui::ImageView>().size(), 1u);
    EXPECT_TRUE(shown<ui::ImageView>()[0]->image());
    EXPECT_EQ(webView->videoViews()[0]->source(), movie);
    EXPECT_EQ(webView->videoViews()[1]->source(), movie);
}

}  // namespace
