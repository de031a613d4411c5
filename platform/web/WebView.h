#pragma once
// Shows a web page: loads a file, http or https address, parses the markup, runs its scripts and
// lays the page out as views in a scroll view (text, images, and video elements that play). The
// delegate hears of the start, the finish and a failure, always on the main thread and each load
// exactly once. Only what the app's pages use is drawn: block and inline text, headings, images,
// video, and a few style properties (colours, alignment, display, sizes).

#include "ui/ScrollView.h"
#include "web/HtmlDocument.h"
#include "web/PageScript.h"
#include "web/StyleSheet.h"

#include <memory>
#include <string>
#include <vector>

namespace net {
class HttpRequest;
}

namespace web {

class WebView;
class VideoElementView;

struct LoadError {
    enum class Code { UnsupportedURL, NotFound, NetworkFailure, Cancelled };
    Code code = Code::NetworkFailure;
    std::string message;
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoadWithError(WebView&, const LoadError&) {}
};

class WebView : public ui::View, private PageScript::Host {
public:
    WebView();
    explicit WebView(const ui::Rect& frame);
    ~WebView() override;
    std::string className() const override { return "WebView"; }

    // Not owned.
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // Replaces whatever is shown or loading. The start is reported on a later turn of the loop.
    void loadRequest(const std::string& url);
    // Shows `markup` as the page at `baseURL` (which resolves its relative addresses).
    void loadHTMLString(const std::string& markup, const std::string& baseURL);
    // A load in progress ends without a finish or a failure report; media stop.
    void stopLoading();
    bool isLoading() const { return loading_; }
    // The address of the page asked for.
    const std::string& url() const { return url_; }

    // The page's title, "" until a page is shown.
    std::string title() const;
    // Runs a script in the shown page and returns its result as text ("" when there is no page or
    // it throws).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    // The scrolling content: always the web view's first subview.
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    // The page's video elements, in document order.
    std::vector<std::shared_ptr<VideoElementView>> videoViews() const;

    void layoutSubviews() override;

private:
    struct Item;

    void beginLoad(const std::string& url);
    struct ParsedPage;
    void parse(uint64_t generation, std::string markup);
    static void parseOnThisThread(const std::weak_ptr<ui::View>& weak, uint64_t generation, std::string markup);
    void didReceive(uint64_t generation, ParsedPage& page);
    void didFail(uint64_t generation, LoadError error);
    void showDocument(std::unique_ptr<HtmlDocument> document, const std::string& markup);
    void clearPage();
    void buildItems();
    // Text gathered for the next label, and the block whose look it takes.
    struct PendingText {
        std::string text;
        bool visible = false;
        Node* block = nullptr;
    };
    void collectItems(Node& node, PendingText& text);
    void flushText(PendingText& text);
    std::shared_ptr<ui::View> viewFor(const Node& node) const;
    // The address of an element's picture or movie as the page resolves it; "" when the page may
    // not load it.
    std::string resourceAddress(const Node& node) const;
    ui::Color pageBackground() const;

    // PageScript::Host
    void elementSourceChanged(Node& node) override;
    void elementPlay(Node& node) override;
    void elementPause(Node& node) override;
    void elementContentChanged(Node& node) override;
    bool isPaused(const Node& node) const override;

    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::string url_;
    bool loading_ = false;
    uint64_t generation_ = 0;
    std::shared_ptr<net::HttpRequest> request_;

    std::unique_ptr<HtmlDocument> document_;
    StyleSheet styles_;
    std::unique_ptr<PageScript> script_;
    std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace web
