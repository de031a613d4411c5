/*
 * Loads a page from a file, the network or a string, parses it away from the main thread and shows
 * it as a vertical stack of views: a label for each run of text in a block, an image view for each
 * <img> and a VideoElementView for each <video>. A generation counter, raised by every load and
 * stop, ties each asynchronous step to the load that began it, and a step whose generation is no
 * longer current drops its result. When a document arrives its <style> sheets are read, items are
 * built, then inline scripts run through PageScript, which calls back into the element methods
 * below. layoutSubviews stacks the items top to bottom inside the body margin.
 */
#include "web/WebView.h"

#include "base/DispatchQueue.h"
#include "base/FileManager.h"
#include "base/Log.h"
#include "base/RunLoop.h"
#include "base/URL.h"
#include "net/HttpRequest.h"
#include "net/ImageLoader.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "web/Address.h"
#include "web/VideoElementView.h"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace web {

namespace {

// Elements whose whole subtree adds nothing to the page.
const char* const kHiddenElements[] = {"head", "script", "style", "title", "template", "noscript", "meta", "link"};
// Each of these ends the text before it and starts a label of its own, so its text never joins a
// neighbour's.
const char* const kBlockElements[] = {"html", "body", "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol",
                                      "section", "article", "header", "footer", "nav", "main", "center", "table",
                                      "tr", "blockquote", "pre", "form", "dl", "dt", "dd", "figure", "figcaption"};
// Stands for a <br> until white space is collapsed.
constexpr char kLineBreak = '\x01';
// Body margin in points when the stylesheet gives none or one parseLength cannot read.
constexpr double kDefaultMargin = 8;

// Exact comparison, so the tag must already be lower case to match these lists.
bool isOneOf(const std::string& tag, const auto& names) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return tag == n; });
}

// Collapses white space in each stretch between break marks on its own and joins the stretches
// with '\n', so a <br> survives the collapsing that would otherwise swallow it.
std::string collapseKeepingBreaks(const std::string& text) {
    std::string out;
    size_t start = 0;
    for (;;) {
        const auto mark = text.find(kLineBreak, start);
        out += collapseWhiteSpace(text.substr(start, mark == std::string::npos ? std::string::npos : mark - start));
        if (mark == std::string::npos) break;
        out += '\n';
        start = mark + 1;
    }
    // A break at the very end adds no empty line, as in a browser.
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Pango wraps a word too long for a line by trying what is left of it at every character in turn:
// a page with a hundred thousand characters and nowhere to break between them takes minutes to lay
// out. Such a run gets an invisible break opportunity (U+200B) every few dozen characters, at a
// character boundary, and wraps as it would have, in linear time. Text that is no UTF-8 is mended
// first, as the layout would need it anyway.
std::string withBreakOpportunities(const std::string& text) {
    // At most this many characters go without a break opportunity.
    constexpr int kLongestRun = 32;
    std::string valid = text;
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        gchar* mended = g_utf8_make_valid(text.data(), gssize(text.size()));
        valid = mended;
        g_free(mended);
    }
    // Counted in characters, not bytes: a run of 32 characters or fewer cannot need an extra break
    // and is returned as it is.
    const glong count = g_utf8_strlen(valid.data(), gssize(valid.size()));
    if (count <= kLongestRun) return valid;
    // Pango gives one attribute for each position between characters, count + 1 in all, the last
    // being the end of the text.
    std::vector<PangoLogAttr> attrs(size_t(count) + 1);
    pango_get_log_attrs(valid.data(), int(valid.size()), -1, pango_language_get_default(), attrs.data(), int(count) + 1);
    std::string out;
    out.reserve(valid.size() + valid.size() / 8);
    int sinceBreak = 0;
    const char* at = valid.data();
    for (glong i = 0; i < count; ++i) {
        const PangoLogAttr& before = attrs[size_t(i)];
        // attrs[i] describes the position before character i; white space or an existing line
        // break restarts the count, and a zero-width space is put in only where a character break
        // is allowed, never inside a grapheme.
        if (before.is_line_break || before.is_white) {
            sinceBreak = 0;
        } else if (sinceBreak >= kLongestRun && before.is_char_break) {
            out += "\u200B";
            sinceBreak = 0;
        }
        const char* next = g_utf8_next_char(at);
        out.append(at, size_t(next - at));
        at = next;
        ++sinceBreak;
    }
    return out;
}

}  // namespace

// One shown piece of the page, in document order; items_ holds them and layoutSubviews stacks them
// in that order.
struct WebView::Item {
    enum class Kind { Text, Image, Video };
    Kind kind = Kind::Text;
    Node* node = nullptr;  // the block (text) or the element (image, video)
    std::shared_ptr<ui::View> view;
};

WebView::WebView() : WebView(ui::Rect{}) {}

WebView::WebView(const ui::Rect& frame) : View(frame) {
    setBackgroundColor(ui::Color::whiteColor());
    // All page content goes into the scroll view, which the autoresizing mask keeps at the view's
    // size.
    scrollView_ = std::make_shared<ui::ScrollView>(bounds());
    scrollView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    addSubview(scrollView_);
}

WebView::~WebView() {
    // Cancelling here keeps the request from running its handlers once the view is gone; those
    // handlers hold only a weak pointer anyway.
    if (request_) request_->cancel();
}

void WebView::loadRequest(const std::string& url) {
    stopLoading();
    beginLoad(url);
}

void WebView::loadHTMLString(const std::string& markup, const std::string& baseURL) {
    stopLoading();
    url_ = baseURL;
    // Raising the generation makes any callback still pending from an earlier load return without
    // effect.
    const uint64_t generation = ++generation_;
    loading_ = true;
    auto weak = weak_from_this();
    // Posted rather than run now, so webViewDidStartLoad reaches the delegate after this call
    // returns, as it does for a URL load.
    base::RunLoop::main().post([weak, generation, markup] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || generation != self->generation_) return;
        if (auto d = self->delegate()) d->webViewDidStartLoad(*self);
        // Checked again because the delegate, told of the start, may already have stopped or
        // replaced this load.
        if (generation == self->generation_) self->parse(generation, markup);
    });
}

void WebView::beginLoad(const std::string& url) {
    url_ = url;
    const uint64_t generation = ++generation_;
    loading_ = true;
    auto weak = weak_from_this();
    base::RunLoop::main().post([weak, generation] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || generation != self->generation_) return;
        if (auto d = self->delegate()) d->webViewDidStartLoad(*self);
        if (generation != self->generation_) return;  // the delegate stopped or replaced it

        // The scheme chooses the source: a file is read on a background queue, http and https go
        // through HttpRequest, and anything else fails at once.
        const std::string scheme = schemeOf(self->url_);
        if (scheme == "file") {
            const auto parsed = base::URL::parse(self->url_);
            const std::string path = parsed ? parsed->filePath() : std::string();
            // The file is read and, if found, parsed on the same background thread; only a failure
            // comes back to the main loop here.
            base::DispatchQueue::global().async([weak, generation, path] {
                auto contents = path.empty() ? std::nullopt : base::files::readFile(path);
                if (contents) return parseOnThisThread(weak, generation, std::move(*contents));
                base::RunLoop::main().post([weak, generation] {
                    if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                        self->didFail(generation, {LoadError::Code::NotFound, "The file could not be read"});
                });
            });
        } else if (scheme == "http" || scheme == "https") {
            self->request_ = net::HttpRequest::download(self->url_);
            // The request is kept in request_ so stopLoading and the destructor can cancel it.
            self->request_->setTimeOutSeconds(30);
            self->request_->setCompletionHandler([weak, generation](const std::shared_ptr<net::HttpRequest>& r) {
                if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->parse(generation, r->responseString());
            });
            self->request_->setFailedHandler([weak, generation](const std::shared_ptr<net::HttpRequest>& r) {
                auto self = std::static_pointer_cast<WebView>(weak.lock());
                // A cancelled request is not reported: it was stopped on purpose, by stopLoading
                // or a new load.
                if (!self || r->isCancelled()) return;
                // A bad HTTP status reads as not found; any other failure as a network failure.
                const auto code = r->error().code == net::ErrorCode::BadStatus ? LoadError::Code::NotFound
                                                                              : LoadError::Code::NetworkFailure;
                self->didFail(generation, {code, r->error().message});
            });
            self->request_->startAsynchronous();
        } else {
            self->didFail(generation, {LoadError::Code::UnsupportedURL, "unsupported URL"});
        }
    });
}

void WebView::stopLoading() {
    // Every pending callback holds the old generation and so does nothing when it arrives; playing
    // videos are paused, not removed.
    ++generation_;
    loading_ = false;
    if (request_) {
        request_->cancel();
        request_.reset();
    }
    for (const auto& video : videoViews()) video->pause();
}

// What the background parse hands back to the main thread: the document tree and the markup it
// came from.
struct WebView::ParsedPage {
    std::unique_ptr<HtmlDocument> document;
    std::string markup;
};

void WebView::parse(uint64_t generation, std::string markup) {
    // A result from a load already replaced is not even parsed.
    if (generation != generation_) return;
    base::DispatchQueue::global().async([weak = weak_from_this(), generation, markup = std::move(markup)]() mutable {
        parseOnThisThread(weak, generation, std::move(markup));
    });
}

// A large page takes long enough to parse to be felt, so it is parsed away from the main thread.
void WebView::parseOnThisThread(const std::weak_ptr<ui::View>& weak, uint64_t generation, std::string markup) {
    // Shared so the posted block can hand the page to the main thread by reference without
    // copying.
    auto page = std::make_shared<ParsedPage>();
    page->document = HtmlDocument::parse(markup);
    page->markup = std::move(markup);
    base::RunLoop::main().post([weak, generation, page] {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->didReceive(generation, *page);
    });
}

// The document is shown only if no newer load or stop came while it was parsed.
void WebView::didReceive(uint64_t generation, ParsedPage& page) {
    if (generation != generation_) return;
    request_.reset();
    showDocument(std::move(page.document), page.markup);
    // showDocument runs the page's scripts, which may start another load; then neither finish nor
    // loading_ belongs to this one.
    if (generation != generation_) return;  // a script of the page moved on
    loading_ = false;
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::didFail(uint64_t generation, LoadError error) {
    if (generation != generation_) return;
    request_.reset();
    loading_ = false;
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, error);
}

void WebView::clearPage() {
    // Removed from the scroll view as well as dropped, since the scroll view also holds each view.
    for (auto& item : items_) item->view->removeFromSuperview();
    items_.clear();
    // The script is dropped before the document it was made over.
    script_.reset();
    document_.reset();
    styles_ = StyleSheet();
}

void WebView::showDocument(std::unique_ptr<HtmlDocument> document, const std::string& markup) {
    clearPage();
    document_ = std::move(document);
    // Styles are read before building items, because collectItems checks display and flushText
    // reads fonts and colours from them.
    for (Node* style : document_->elementsByTag("style")) styles_.addRules(style->text);
    script_ = std::make_unique<PageScript>(*document_, markup, url_, static_cast<PageScript::Host&>(*this));
    // Items exist before any script runs, so a script's play, pause or source change finds the
    // view of its element.
    buildItems();
    const uint64_t generation = generation_;
    // Inline scripts run one after another in document order, all in the one PageScript, so later
    // scripts see what earlier ones left.
    for (Node* script : document_->elementsByTag("script")) {
        if (script->attribute("src")) continue;  // only inline scripts: a page never pulls in code
        std::string error;
        if (!script_->run(script->text, &error)) base::log::debug("page script failed: " + error);
        // A script that started a new load or stopped this one ends this page's setup here.
        if (generation != generation_) return;
        // Stopped for its time or memory: the page shows as its scripts left it.
        if (script_->stopped() != PageScript::Stop::None) break;
    }
    // Autoplay waits until every script has run, so a script that changed or cleared the source is
    // obeyed.
    for (const auto& item : items_) {
        if (item->kind != Item::Kind::Video || !item->node->attribute("autoplay")) continue;
        auto video = std::static_pointer_cast<VideoElementView>(item->view);
        if (!video->source().empty()) video->play();
    }
}

std::string WebView::resourceAddress(const Node& node) const {
    const std::string src = script_->resolve(node.attribute("src").value_or(""));
    // The device's files are the app's own: only its own pages, themselves files, show them.
    if (schemeOf(src) == "file" && schemeOf(url_) != "file") return {};
    return src;
}

std::string WebView::title() const { return document_ ? document_->title() : std::string(); }

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    if (!script_) return {};
    std::string result;
    return script_->evaluate(script, result) ? result : std::string();
}

// Video views in document order, for stopLoading and for anyone who must control the page's
// videos.
std::vector<std::shared_ptr<VideoElementView>> WebView::videoViews() const {
    std::vector<std::shared_ptr<VideoElementView>> out;
    for (const auto& item : items_) {
        if (item->kind == Item::Kind::Video) out.push_back(std::static_pointer_cast<VideoElementView>(item->view));
    }
    return out;
}

void WebView::buildItems() {
    // Media views live on across a rebuild: a script changing text must not restart a video.
    std::map<const Node*, std::shared_ptr<ui::View>> media;
    for (auto& item : items_) {
        if (item->kind != Item::Kind::Text) media[item->node] = item->view;
        item->view->removeFromSuperview();
    }
    items_.clear();
    // Text outside every block belongs to the body until a block takes over.
    PendingText text;
    text.block = &document_->body();
    collectItems(document_->body(), text);
    flushText(text);
    // An item keeps the old view of its element if it had one; only new elements get a new view,
    // source and identifier.
    for (auto& item : items_) {
        if (item->kind != Item::Kind::Text) {
            if (auto it = media.find(item->node); it != media.end()) item->view = it->second;
        }
        if (!item->view) {
            if (item->kind == Item::Kind::Image) {
                auto image = std::make_shared<ui::ImageView>();
                image->setContentMode(ui::ContentMode::ScaleAspectFit);
                const std::string src = resourceAddress(*item->node);
                if (src.empty()) {
                    // nothing the page may show
                } else if (schemeOf(src) == "file") {
                    // A file image is read at once, from the path the URL gives.
                    image->setImage(ui::Image::withContentsOfFile(base::URL::parse(src) ? base::URL::parse(src)->filePath() : ""));
                } else {
                    // A network image arrives later and changes the natural size, so the page is
                    // laid out again when it does.
                    net::setImageWithURL(image, src, nullptr, [weak = weak_from_this()](const auto&) {
                        if (auto self = weak.lock()) self->setNeedsLayout();
                    });
                }
                item->view = image;
            } else {
                auto video = std::make_shared<VideoElementView>();
                // A video with no src attribute stays empty until a script gives it one.
                if (item->node->attribute("src")) video->setSource(resourceAddress(*item->node));
                item->view = video;
            }
            if (auto id = item->node->attribute("id")) item->view->setAccessibilityIdentifier(*id);
        }
        scrollView_->addSubview(item->view);
    }
    // The page colour fills both this view and the scroll view, so it shows past the content too.
    const ui::Color background = pageBackground();
    setBackgroundColor(background);
    scrollView_->setBackgroundColor(background);
    setNeedsLayout();
}

// Walks the tree in order, gathering the text of inline elements into `text` until a block
// element, an image, a video or the end of the content flushes it into a label.
void WebView::collectItems(Node& node, PendingText& text) {
    for (auto& child : node.children) {
        if (child->kind == Node::Kind::Text) {
            // Kept as a flag, not looked up in the text so far: a page of a hundred thousand
            // small texts would take quadratic time.
            if (!text.visible) text.block = &node;
            text.text += child->text;
            text.visible = text.visible || !collapseWhiteSpace(child->text).empty();
            continue;
        }
        Node& element = *child;
        // Hidden elements and all their children are skipped, whether by tag, by the hidden
        // attribute or by display: none on the element itself.
        if (isOneOf(element.tag, kHiddenElements) || element.attribute("hidden") ||
            styles_.value(element, "display") == "none") {
            continue;
        }
        if (element.tag == "br") {
            // A line break counts as visible, so a block holding only <br> still starts its text
            // here.
            text.text += kLineBreak;
            text.visible = true;
        } else if (element.tag == "img" || element.tag == "video") {
            // Text before the image or video is finished first, so items keep the document's
            // order.
            flushText(text);
            items_.push_back(std::make_unique<Item>(
                Item{element.tag == "img" ? Item::Kind::Image : Item::Kind::Video, &element, nullptr}));
        } else if (isOneOf(element.tag, kBlockElements)) {
            flushText(text);
            text.block = &element;
            collectItems(element, text);
            flushText(text);
            // Back in the parent, the text that follows the block belongs to the parent again.
            text.block = &node;
        } else {
            collectItems(element, text);
        }
    }
}

void WebView::flushText(PendingText& text) {
    // The pending text is reset even when nothing is shown, so white space alone never carries
    // into the next label.
    const std::string shown = collapseKeepingBreaks(text.text);
    text.text.clear();
    text.visible = false;
    Node* textBlock = text.block;
    if (shown.empty() || !textBlock) return;
    auto label = std::make_shared<ui::Label>();
    label->setNumberOfLines(0);
    label->setText(withBreakOpportunities(shown));
    const std::string& tag = textBlock->tag;
    const bool heading = tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
    // Headings shrink by 3 points a level but never below 16: h1 is 26, h2 23, h3 20, h4 17, h5
    // and h6 16.
    double size = heading ? std::max(16.0, 26.0 - 3 * (tag[1] - '1')) : 16;
    // A font-size parseLength cannot read, such as "1.2em", leaves the default size.
    if (auto css = styles_.value(*textBlock, "font-size", true)) size = parseLength(*css).value_or(size);
    label->setFont(heading ? ui::Font::boldSystemFont(size) : ui::Font::systemFont(size));
    const auto color = styles_.value(*textBlock, "color", true);
    // Black when no color applies or when the value is not one parseColor knows.
    label->setTextColor(color ? parseColor(*color).value_or(ui::Color::black()) : ui::Color::black());
    // Only "center" and "right" change the alignment; any other value is left-aligned, and a
    // center element without text-align is centred.
    const auto align = styles_.value(*textBlock, "text-align", true).value_or(tag == "center" ? "center" : "left");
    label->setTextAlignment(align == "center" ? ui::TextAlignment::Center
                            : align == "right" ? ui::TextAlignment::Right
                                               : ui::TextAlignment::Left);
    items_.push_back(std::make_unique<Item>(Item{Item::Kind::Text, textBlock, label}));
}

ui::Color WebView::pageBackground() const {
    // body is asked before html, background-color before background, CSS before bgcolor; the first
    // value parseColor reads wins, and a page with none is white.
    for (const char* tag : {"body", "html"}) {
        for (Node* node : const_cast<HtmlDocument&>(*document_).elementsByTag(tag)) {
            for (const char* property : {"background-color", "background"}) {
                if (auto value = styles_.value(*node, property)) {
                    if (auto color = parseColor(*value)) return *color;
                }
            }
            if (auto color = node->attribute("bgcolor")) {
                if (auto parsed = parseColor(*color)) return *parsed;
            }
        }
    }
    return ui::Color::whiteColor();
}

void WebView::layoutSubviews() {
    const ui::Rect b = bounds();
    scrollView_->setFrame({{0, 0}, b.size});
    if (!document_) {
        scrollView_->setContentSize(b.size);
        return;
    }
    Node& body = document_->body();
    // The body's margin applies on every side; for a 400 point wide view with the default 8 the
    // content is 384 wide.
    const double margin = parseLength(styles_.value(body, "margin").value_or("")).value_or(kDefaultMargin);
    const double width = std::max(0.0, b.size.width - 2 * margin);
    const double viewportHeight = std::max(0.0, b.size.height - 2 * margin);
    double y = margin;
    for (const auto& item : items_) {
        const Node& node = *item->node;
        // A size from the element's own CSS, else from its attribute of the same name; a
        // percentage is of `whole`, so width "50%" in 384 gives 192.
        auto length = [&](const char* property, double whole) -> std::optional<double> {
            auto value = styles_.value(node, property);
            if (!value) value = node.attribute(property);
            if (!value) return std::nullopt;
            if (!value->empty() && value->back() == '%') return whole * std::atof(value->c_str()) / 100;
            return parseLength(*value);
        };
        ui::Rect frame;
        if (item->kind == Item::Kind::Text) {
            auto* label = static_cast<ui::Label*>(item->view.get());
            const double h = std::ceil(label->sizeThatFits({width, 1e6}).height);
            frame = {margin, y, width, h};
            // Texts are spaced by half their font size: 8 points below a 16 point label.
            y += h + label->font().pointSize * 0.5;
        } else {
            // A video with no picture yet is as wide as the page at 16:9, 384 by 216 in a 384 wide
            // page.
            ui::Size natural = {width, width * 9 / 16};
            if (item->kind == Item::Kind::Image) {
                auto* image = static_cast<ui::ImageView*>(item->view.get());
                // An image not yet loaded has no size and so takes no height unless the page sets
                // one.
                natural = image->image() ? image->image()->size() : ui::Size{0, 0};
            } else if (auto size = static_cast<VideoElementView*>(item->view.get())->naturalSize()) {
                natural = {width, size->width > 0 ? width * size->height / size->width : width * 9 / 16};
            }
            // A set width never exceeds the page width; the height follows the natural aspect
            // unless it is set too, and the item is centred across the page.
            double w = std::min(width, length("width", width).value_or(natural.width));
            double h = length("height", viewportHeight).value_or(natural.width > 0 ? w * natural.height / natural.width : 0);
            frame = {margin + (width - w) / 2, y, w, h};
            y += h + 4;
        }
        item->view->setFrame(frame);
    }
    // The last gap is 4 points after media but removed as 4 in any case; then the bottom margin is
    // added.
    scrollView_->setContentSize({b.size.width, std::max(y - 4 + margin, 0.0)});
}

// Every item of the element gets the new address; an address the page may not use empties a video,
// and an image is asked for it anyway.
void WebView::elementSourceChanged(Node& node) {
    for (const auto& item : items_) {
        if (item->node != &node) continue;
        const std::string src = resourceAddress(node);
        if (item->kind == Item::Kind::Video) {
            std::static_pointer_cast<VideoElementView>(item->view)->setSource(src);
        } else if (item->kind == Item::Kind::Image) {
            net::setImageWithURL(std::static_pointer_cast<ui::ImageView>(item->view), src);
        }
    }
}

void WebView::elementPlay(Node& node) {
    for (const auto& item : items_) {
        if (item->node == &node && item->kind == Item::Kind::Video) {
            std::static_pointer_cast<VideoElementView>(item->view)->play();
        }
    }
}

void WebView::elementPause(Node& node) {
    for (const auto& item : items_) {
        if (item->node == &node && item->kind == Item::Kind::Video) {
            std::static_pointer_cast<VideoElementView>(item->view)->pause();
        }
    }
}

// An element with no video item counts as paused, as the Host default does.
bool WebView::isPaused(const Node& node) const {
    for (const auto& item : items_) {
        if (item->node == &node && item->kind == Item::Kind::Video) {
            return std::static_pointer_cast<VideoElementView>(item->view)->isPaused();
        }
    }
    return true;
}

// Any content change rebuilds all items; images and videos are kept by element, so playback goes
// on.
void WebView::elementContentChanged(Node&) { buildItems(); }

}  // namespace web
