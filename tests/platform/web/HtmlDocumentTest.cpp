/*
 * Tests the web layer below the view: lenient HTML parsing, resolving and vetting addresses,
 * simple style rules, and PageScript, which runs a page's script against the parsed document and
 * reports changes to a Host. The PageScript cases build the document from the same markup they
 * give the script and record the Host callbacks in RecordingHost. They also check that a script
 * stopped for time or memory leaves the page as it left it and refuses every later run or
 * evaluate.
 */
#include "web/Address.h"
#include "web/HtmlDocument.h"
#include "web/PageScript.h"
#include "web/ScriptMessage.h"
#include "web/StyleSheet.h"

#include <gtest/gtest.h>

namespace {

using web::HtmlDocument;
using web::Node;

TEST(HtmlDocumentTest, ParsesWhatPagesWriteTheForgivingWay) {
    // In this markup the title's &nbsp; becomes U+00A0 and its outer spaces are dropped. The
    // script's < and '</p>' stay text. Uppercase BODY with an unquoted class is the body. &#20320;
    // and &#x597D; are decimal and hex references, while &bogus; and a final &amp with no
    // semicolon stay literal. The stray </span> is dropped, and the comment's <p> is never parsed.
    auto doc = HtmlDocument::parse(
        "<!DOCTYPE html><html><head><title> Two&nbsp;words &amp; more </title>"
        "<script>if (a < b && c > d) { x = '</p>'; }</script></head>"
        "<BODY class=main><p id=first>One<p>Two &#20320;&#x597D; &bogus; &amp</p></span>"
        "<img src='a.png' alt=\"x > y\"><br/><video src=\"m.mp4\" autoplay></video><!-- <p>gone</p> -->"
        "</body></html>");
    EXPECT_EQ(doc->title(), "Two\u00a0words & more");
    const auto paragraphs = doc->elementsByTag("p");
    ASSERT_EQ(paragraphs.size(), 2u);  // the second <p> closes the first; the comment holds none
    EXPECT_EQ(paragraphs[0]->textContent(), "One");
    EXPECT_EQ(paragraphs[1]->textContent(), "Two 你好 &bogus; &amp");
    EXPECT_EQ(doc->elementById("first"), paragraphs[0]);
    EXPECT_EQ(doc->body().attribute("class"), "main");
    const auto scripts = doc->elementsByTag("script");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0]->text, "if (a < b && c > d) { x = '</p>'; }");
    const auto images = doc->elementsByTag("img");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->attribute("alt"), "x > y");
    const auto videos = doc->elementsByTag("video");
    ASSERT_EQ(videos.size(), 1u);
    // A bare attribute is present with an empty value, which is not the same as an absent one.
    EXPECT_EQ(videos[0]->attribute("autoplay"), "");
    // The video's parent is body, so the stray </span> and the closed paragraphs left no element
    // open around it.
    EXPECT_EQ(videos[0]->parent, &doc->body());
}

TEST(AddressTest, ReferencesResolveAgainstThePage) {
    // Every relative case below resolves against this address, and its fragment #f never carries
    // into a result.
    const std::string base = "http://h:8/a/b/page.html?q=1#f";
    // "../" climbs from /a/b/ to /a/. "//cdn" keeps only the scheme, so port 8 goes too. "?vid=2"
    // keeps the path but replaces the query, and "#top" keeps the query. An empty reference gives
    // the page without its fragment.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"m.mp4", "http://h:8/a/b/m.mp4"},
        {"../c/m.mp4?x=1", "http://h:8/a/c/m.mp4?x=1"},
        {"/root.png", "http://h:8/root.png"},
        {"//cdn/x.mp4", "http://cdn/x.mp4"},
        {"?vid=2", "http://h:8/a/b/page.html?vid=2"},
        {"#top", "http://h:8/a/b/page.html?q=1#top"},
        {"https://other/x", "https://other/x"},
        {"", "http://h:8/a/b/page.html?q=1"},
    };
    for (const auto& [reference, expected] : cases) {
        EXPECT_EQ(web::resolveAddress(base, reference), expected) << reference;
    }
    // A file base resolves the same way, with the reference replacing v.html inside /res/.
    EXPECT_EQ(web::resolveAddress("file:///res/v.html?vid=1", "img/a.png"), "file:///res/img/a.png");
    for (const auto& [address, loadable] : std::vector<std::pair<std::string, bool>>{
             {"HTTP://x/", true}, {"https://x/", true}, {"file:///a", true}, {"javascript:alert(1)", false},
             {"data:text/html,<b>", false}, {"/local/path.mp4", false}, {"", false}}) {
        // Only http, https and file pass, and the scheme matches regardless of case. A bare path
        // or an empty string has no scheme and fails.
        EXPECT_EQ(web::isLoadableScheme(address), loadable) << address;
    }
}

TEST(StyleSheetTest, SimpleRulesAndInlineStyleApplyInOrder) {
    auto doc = HtmlDocument::parse("<body><p id=a class='x y' style='color: #0f0'>t</p><div>u</div></body>");
    web::StyleSheet styles;
    styles.addRules("/* c */ p { color: red; text-align: center } .y { font-size: 20px } div p, #a:hover { color: blue }"
                    " body { background: #000000 }");
    Node& p = *doc->elementById("a");
    // The inline style beats every rule, so p's colour is its own #0f0.
    EXPECT_EQ(styles.value(p, "color"), "#0f0");
    EXPECT_EQ(styles.value(p, "text-align"), "center");
    // .y matches because the class list "x y" is split on spaces and holds y.
    EXPECT_EQ(styles.value(p, "font-size"), "20px");
    // With true as the third argument, the div takes body's background, since no rule sets one on
    // the div.
    EXPECT_EQ(styles.value(*doc->elementsByTag("div")[0], "background", true), "#000000");
    EXPECT_EQ(web::parseColor("#0f0"), ui::Color::rgb(0, 255, 0));
    EXPECT_EQ(web::parseColor("rgb(255, 0, 0)"), ui::Color::red());
    // Three-digit hex and rgb() parse, while two digits give an empty result.
    EXPECT_FALSE(web::parseColor("#12"));
    EXPECT_EQ(web::parseLength("12px"), 12);
    // Only px lengths parse; a percentage gives no value.
    EXPECT_FALSE(web::parseLength("100%"));
}

// Records what a script did to the page.
struct RecordingHost : web::PageScript::Host {
    std::vector<std::string> calls;
    // Each callback appends one line, reading the attribute at the time of the call, so the order
    // and values of the page's changes compare as one vector.
    void elementSourceChanged(Node& node) override { calls.push_back("src " + node.attribute("src").value_or("")); }
    void elementPlay(Node& node) override { calls.push_back("play " + node.attribute("id").value_or("")); }
    void elementContentChanged(Node& node) override { calls.push_back("text " + node.tag); }
    void titleChanged() override { calls.push_back("title"); }
};

TEST(PageScriptTest, ScriptsReachThePageOnlyThroughTheDocumentModel) {
    const std::string markup = "<title>t</title><body><video id=v></video><p id=p>old</p></body>";
    auto doc = HtmlDocument::parse(markup);
    RecordingHost host;
    web::PageScript script(*doc, markup, "file:///res/v.html?vid=a%20b&x=1#frag", host);
    std::string error;
    // location.search is ?vid=a%20b&x=1. Its first part, ?vid=a%20b, loses five characters to
    // slice(5), leaving a%20b, which decodes to "a b". setAttribute with 'SRC' still matches src
    // and is reported.
    ASSERT_TRUE(script.run(R"(
        var v = document.getElementById('v');
        v.src = decodeURIComponent(location.search.split('&')[0].slice(5));
        v.play();
        v.setAttribute('SRC', 'movie.mp4');
        var p = document.getElementById('p');
        p.innerHTML = '<img src=x>';
        p.textContent = '<b>bold</b>';
        document.title = location.hash + ' ' + location.protocol + ' ' + v.tagName;
    )", &error)) << error;
    EXPECT_EQ(host.calls, (std::vector<std::string>{"src a b", "play v", "src movie.mp4", "text p", "title"}));
    // location.hash keeps its #, protocol keeps its colon, and tagName is upper case.
    EXPECT_EQ(doc->title(), "#frag file: VIDEO");
    // Markup a script writes stays text: no element came of it.
    EXPECT_TRUE(doc->elementsByTag("img").empty());
    EXPECT_TRUE(doc->elementsByTag("b").empty());
    EXPECT_EQ(doc->elementById("p")->textContent(), "<b>bold</b>");
    std::string value;
    ASSERT_TRUE(script.evaluate("document.getElementById('v').src", value));
    EXPECT_EQ(value, "file:///res/movie.mp4");
    EXPECT_FALSE(script.run("document.nothing.here = 1;", &error));
    // Reading a property of the undefined document.nothing fails with the engine's TypeError,
    // whose text comes back through error.
    EXPECT_NE(error.find("TypeError"), std::string::npos) << error;
    // Text that is not valid script also makes run fail.
    EXPECT_FALSE(script.run("this is not script", &error));
}

}  // namespace

namespace {

// A page as its scripts see it: its markup, parsed, and what they did to it.
struct ScriptedPage {
    // markup is declared before doc, so it is initialised first and the parse reads the finished
    // string.
    explicit ScriptedPage(std::string text = "<title>t</title><body><p id=p>old</p></body>")
        : markup(std::move(text)), doc(HtmlDocument::parse(markup)) {}
    std::string markup;
    std::unique_ptr<HtmlDocument> doc;
    RecordingHost host;
};

TEST(PageScriptTest, AScriptThatNeverEndsIsStoppedAndNothingOfThePageRunsAfterIt) {
    // A plain loop, a bare for loop, a loop that also allocates, and recursion from inside finally
    // blocks must each hit the time limit.
    for (const std::string loop : {"while (true) {}", "for (;;) {}", "var a = []; for (;;) a.push({n: a.length});",
                                   "function f() { try { for (;;) {} } finally { f(); } } f();"}) {
        SCOPED_TRACE(loop);
        ScriptedPage page;
        web::PageScript script(*page.doc, page.markup, "file:///faq.html", page.host);
        std::string error;
        EXPECT_FALSE(script.run("document.getElementById('p').textContent = 'before'; " + loop, &error));
        // stopped() tells which limit ended the script, and the error text differs by limit.
        EXPECT_EQ(script.stopped(), web::PageScript::Stop::OutOfTime);
        EXPECT_EQ(error, "the page's scripts ran out of time");
        // What it did before it was stopped stays.
        EXPECT_EQ(page.doc->elementById("p")->textContent(), "before");
        EXPECT_EQ(page.host.calls, (std::vector<std::string>{"text p"}));

        // Once stopped, the script refuses every later run and evaluate, so the title stays t.
        EXPECT_FALSE(script.run("document.title = 'later';"));
        std::string value;
        EXPECT_FALSE(script.evaluate("1 + 1", value));
        EXPECT_EQ(page.doc->title(), "t");
    }
}

// However a script asks for memory, it gets no more than its cap: past it, the script stops
// at once, and no handler of its own runs.
TEST(PageScriptTest, AScriptPastItsMemoryIsStoppedAtOnce) {
    web::PageScript::Limits limits;
    // 4 << 20 bytes is 4 MiB.
    limits.memoryBytes = size_t(4) << 20;
    limits.seconds = 60;  // only the memory cap can end these
    // The cases double a string, grow an array of strings, and double a string inside try. The
    // catch never runs, as the unchanged title shows.
    for (const std::string grow : {"var s = 'x'; for (;;) s += s;",
                                   "var a = []; for (;;) a.push(new Array(1000).join('y') + a.length);",
                                   "try { var s = 'x'; for (;;) s += s; } catch (e) { document.title = 'caught'; }"}) {
        SCOPED_TRACE(grow);
        ScriptedPage page;
        web::PageScript script(*page.doc, page.markup, "file:///faq.html", page.host, limits);
        std::string error;
        EXPECT_FALSE(script.run(grow, &error));
        EXPECT_EQ(script.stopped(), web::PageScript::Stop::OutOfMemory);
        EXPECT_EQ(error, "the page's scripts ran out of memory");
        EXPECT_EQ(page.doc->title(), "t");
    }
}

// An element whose part of the page a script replaced stays the script's to touch: it is out of
// the page, and nothing it does shows.
TEST(PageScriptTest, AnElementTakenOutOfThePageIsStillSafeToUse) {
    // The video and the paragraph live in d, whose content the script replaces.
    ScriptedPage page("<body><div id=d><video id=v></video><p id=p>old</p></div></body>");
    web::PageScript script(*page.doc, page.markup, "file:///page.html", page.host);
    std::string error;
    ASSERT_TRUE(script.run(R"(
        var v = document.getElementById('v');
        var p = document.getElementById('p');
        document.getElementById('d').textContent = 'new';
        v.setAttribute('src', 'movie.mp4');
        p.textContent = 'gone';
        document.title = [v.parentNode === null, p.textContent, document.getElementById('v') === null].join(' ');
    )", &error)) << error;
    EXPECT_EQ(page.doc->title(), "true gone true");
    EXPECT_EQ(page.doc->elementById("d")->textContent(), "new");
    // The attribute set on the detached video made no video appear in the page.
    EXPECT_EQ(page.doc->elementsByTag("video").size(), 0u);
}

}  // namespace
