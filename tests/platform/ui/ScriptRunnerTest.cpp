/*
 * Runs automation scripts against a live view tree and checks what they did. Each test builds
 * views in the UiTest window, runs script text or a file through ScriptRunner, and then checks
 * three things: the taps counted by target closures, what the runner wrote to its out and err
 * streams, and its result. The result is 0 when every line passed and 1 at the first line that
 * failed. Errors read "name:line: verb: reason". Most failing scripts end with "tap #record", so a
 * tap count of zero proves that nothing after the failing line ran. The fixture's button adds its
 * label two seconds after each tap, so a script must advance the virtual clock before it can
 * expect that label.
 */
#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/Animation.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "automation/DemoVerbs.h"
#include "automation/ScriptRunner.h"
#include "automation/ViewDump.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ui;

namespace {

// Fixture with one button, id "record", at (20,100,120,40); taps counts its TouchUpInside events,
// and runner reports to out and err.
class ScriptRunnerTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        button = add<Button>(Rect{20, 100, 120, 40});
        button->setTitle("开始录制", ControlStateNormal);
        button->setAccessibilityIdentifier("record");
        // Only TouchUpInside reaches this target, so a drag or a cancelled press leaves taps
        // unchanged.
        button->addTarget([this](Control&) {
            ++taps;
            // Shows a tip two seconds later, as pages do after an action.
            base::dispatchAfter(2, [this] {
                auto tip = add<Label>(Rect{0, 0, 320, 20});
                tip->setText("已保存");
            });
        }, ControlEventTouchUpInside);
    }
    // The name "demo.script" is what every error message starts with, followed by the 1-based line
    // number.
    int run(const std::string& script) { return runner.runText(script, "demo.script"); }

    std::shared_ptr<Button> button;
    int taps = 0;
    std::ostringstream out, err;
    // Members are built in declaration order, so out and err already exist when the runner is
    // built with references to them and to the base class's driver.
    automation::ScriptRunner runner{driver, out, err};
    // Scratch directory for the tests that write a script file and the snapshots it makes.
    testsupport::TempDir dir;
};

// The comment line and the blank line are skipped. Both taps reach the same button, once by title
// and once by id, and the 2.5 seconds pass the two-second delay so the label exists for expect.
TEST_F(ScriptRunnerTest, RunsVerbsAgainstTheLiveTree) {
    EXPECT_EQ(run("// a demo\n"
                  "tap \"开始录制\"\n"
                  "\n"
                  "tap #record\n"
                  "advance 2.5\n"
                  "expect \"已保存\"\n"
                  "background\n"
                  "foreground\n"
                  "dump\n"),
              0)
        << err.str();
    EXPECT_EQ(taps, 2);
    // The dump writes a class, then the frame, then #id, then the quoted text, one view per line.
    EXPECT_NE(out.str().find("Button (20,100,120,40) #record \"开始录制\""), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Label (0,0,320,20) noninteractive \"已保存\""), std::string::npos);
    // Going to the background and back leaves the application Active again.
    EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Active);
}

// One failing script. The name becomes the generated test name, script is the text to run, and
// message is the exact error line without its newline.
struct FailureCase {
    const char* name;
    const char* script;
    const char* message;
};
// Makes gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ScriptFailures : public ScriptRunnerTest, public ::testing::WithParamInterface<FailureCase> {};

// err must hold exactly one line, so the runner reports only the first failure.
TEST_P(ScriptFailures, StopAtTheLineAndSayWhy) {
    EXPECT_EQ(run(GetParam().script), 1);
    EXPECT_EQ(err.str(), std::string(GetParam().message) + "\n");
    EXPECT_EQ(taps, 0);  // nothing after the failing line ran
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptFailures,
    ::testing::Values(
        FailureCase{"missingView", "advance 1\ntap \"不存在\"\ntap #record\n",
                    "demo.script:2: tap: no visible view \"不存在\""},
        FailureCase{"missingId", "\n\nexpect #nothing\ntap #record\n", "demo.script:3: expect: no visible view #nothing"},
        FailureCase{"unknownVerb", "tap-twice #record\n", "demo.script:1: unknown verb 'tap-twice'"},
        FailureCase{"badNumber", "advance soon\ntap #record\n", "demo.script:1: advance: expects SECONDS"},
        FailureCase{"openQuote", "tap \"开始录制\ntap #record\n", "demo.script:1: unclosed quote"},
        FailureCase{"noFocusedField", "type \"hello\"\ntap #record\n", "demo.script:1: type: no text field has focus"},
        FailureCase{"wordsOutsideARow", "tapinrow \"开始\" #record 0.05\ntap #record\n",
                    "demo.script:1: tapinrow: no row shows \"开始\" with #record"},
        FailureCase{"stillShowing", "gone #record 0.05\ntap #record\n", "demo.script:1: gone: #record still shows"},
        FailureCase{"clearWithoutFocus", "clear\ntap #record\n", "demo.script:1: clear: no text field has focus"}),
    [](const auto& info) { return std::string(info.param.name); });

// A list keeps its cells in whatever order it made them: the row verbs go by what the user reads
// from the top, the first row being the one at the list's top.
TEST_F(ScriptRunnerTest, RowVerbsTakeTheRowsFromTheTopOfTheList) {
    // The list is 100 points high and its content is 150, so three 50-point rows fit with the
    // third below the fold.
    auto list = add<ScrollView>(Rect{0, 200, 320, 100});
    list->setContentSize({320, 150});
    std::vector<int> tapped;
    // The cells become subviews in the order 2, 1, 0, so the subview order is the reverse of the
    // on-screen order.
    for (int row : {2, 1, 0}) {  // the bottom row's cell made first
        auto cell = std::make_shared<TableViewCell>();
        cell->setFrame({0, 50.0 * row, 320, 50});
        list->addSubview(cell);
        // Rows 0 and 1 both carry the searched word and row 2 does not, so tapinrow has to choose
        // between two rows and must take row 0.
        add<Label>(Rect{0, 0, 200, 50}, cell.get())->setText(row < 2 ? "第" + std::to_string(row) + "行 精彩" : "第2行");
        auto act = add<Button>(Rect{220, 10, 80, 30}, cell.get());
        act->setAccessibilityIdentifier("act");
        // tapped is captured by reference; it lives until the end of the test, after every run.
        act->addTarget([&tapped, row](Control&) { tapped.push_back(row); }, ControlEventTouchUpInside);
    }
    // Settles layout so the runner sees final frames.
    settle();
    EXPECT_EQ(run("tapinrow \"精彩\" #act\n"), 0) << err.str();
    // With the offset at 50, row 0 is above the visible area. tapfirstrow still taps it, and the
    // last check shows the list scrolled back to 0 to do so.
    list->setContentOffset({0, 50});  // the first row scrolled out of view
    settle();
    EXPECT_EQ(run("tapfirstrow #act\n"), 0) << err.str();
    EXPECT_EQ(tapped, (std::vector<int>{0, 0})) << "the top row holding the words, then the list's first";
    EXPECT_EQ(list->contentOffset().y, 0);
}

// A page laid over another that shows the same text (a list of suggestions over the search
// history): the tap goes to what the user sees, not to what lies under it.
TEST_F(ScriptRunnerTest, TapsTakeTheViewATouchReaches) {
    std::vector<std::string> tapped;
    // Both buttons share a title and the id "item". "under" sits at y 200 and "over" at y 350.
    for (const auto& [name, y] : {std::pair{"under", 200.0}, std::pair{"over", 350.0}}) {
        auto item = add<Button>(Rect{20, y, 200, 40});
        item->setTitle("《星海守卫》", ControlStateNormal);
        item->setAccessibilityIdentifier("item");
        item->addTarget([&tapped, name = std::string(name)](Control&) { tapped.push_back(name); },
                        ControlEventTouchUpInside);
        // The white view is added right after "under", so it lies on top of it (180 to 280 covers
        // 200 to 240). "over" is added later and is never covered.
        if (std::string(name) == "under") add(Rect{0, 180, 320, 100})->setBackgroundColor(Color::whiteColor());
    }
    settle();
    // Tap by text, tap by id and tapitem must each skip the covered match and reach "over".
    EXPECT_EQ(run("tap \"《星海守卫》\"\ntap #item\ntapitem \"《星海守卫》\"\n"), 0) << err.str();
    EXPECT_EQ(tapped, (std::vector<std::string>{"over", "over", "over"}));
}

// Every tap verb reaches only what a user could tap: a view under another one is not tapped (the
// verb says so, or for tapif does nothing), and where the same text also shows further down a
// list, tapitem scrolls to that one.
TEST_F(ScriptRunnerTest, TapVerbsReachOnlyWhatAUserCouldTap) {
    std::vector<std::string> tapped;
    // Makes a cell in parent holding a full-size button titled and identified alike, whose tap
    // records name.
    auto item = [&](View* parent, Rect frame, const std::string& name) {
        auto cell = std::make_shared<TableViewCell>();
        cell->setFrame(frame);
        parent->addSubview(cell);
        auto b = add<Button>(Rect{0, 0, frame.size.width, frame.size.height}, cell.get());
        b->setTitle("极速飞车", ControlStateNormal);
        b->setAccessibilityIdentifier("game");
        b->addTarget([&tapped, name](Control&) { tapped.push_back(name); }, ControlEventTouchUpInside);
    };
    // tapif is not one of the runner's own verbs; without this registration its case would fail as
    // an unknown verb.
    automation::registerGeneralDemoVerbs(runner);  // tapif
    // The cell spans 160 to 200, and the white view added next spans 150 to 210, so nothing of the
    // button can be touched.
    item(window.get(), {20, 160, 200, 40}, "covered");
    add(Rect{0, 150, 320, 60})->setBackgroundColor(Color::whiteColor());  // laid over it
    settle();
    // Each line runs on its own against the same covered button.
    const struct {
        const char* script;
        const char* message;  // "" for a line that passes
    } cases[] = {
        {"tap \"极速飞车\"\n", "demo.script:1: tap: \"极速飞车\" shows where no user can tap it\n"},
        {"tap #game\n", "demo.script:1: tap: #game shows where no user can tap it\n"},
        {"tapif \"极速飞车\"\n", ""},
        {"tapitem \"极速飞车\"\n", "demo.script:1: tapitem: no list shows \"极速飞车\" where a user can tap it\n"},
        {"tapinrow \"极速\" #game 0.05\n", "demo.script:1: tapinrow: no row shows \"极速\" with #game\n"},
        {"tapfirstrow #game\n", "demo.script:1: tapfirstrow: the top row's #game is out of a user's reach\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // Cleared before each case so find sees only this case's message.
        err.str("");
        // A non-empty message means the line must fail with 1; an empty one means it must pass
        // with 0.
        EXPECT_EQ(run(c.script), *c.message ? 1 : 0) << err.str();
        if (*c.message) {
            EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        }
    }
    // The message is only streamed when the check fails, and then tapped is non-empty, so front()
    // is valid.
    EXPECT_TRUE(tapped.empty()) << tapped.front();

    // The same name lower in a list, out of view until the list scrolls.
    auto list = add<ScrollView>(Rect{0, 300, 320, 100});
    // The list shows 300 to 400 on screen over 400 points of content, and the cell at content y
    // 300 stays out of view until the list scrolls.
    list->setContentSize({320, 400});
    item(list.get(), {0, 300, 320, 50}, "in the list");
    settle();
    // The covered button still matches the text, but only the one in the list is reachable, after
    // tapitem scrolls to it.
    EXPECT_EQ(run("tapitem \"极速飞车\"\n"), 0) << err.str();
    EXPECT_EQ(tapped, (std::vector<std::string>{"in the list"}));
}

// Three ways a view stops counting as visible: hidden, fully transparent, or placed past the
// window's 320-point width.
TEST_F(ScriptRunnerTest, HiddenViewsAreNotFound) {
    button->setHidden(true);
    EXPECT_EQ(run("tap #record\n"), 1);
    button->setHidden(false);
    button->setAlpha(0);
    EXPECT_EQ(run("expect \"开始录制\"\n"), 1);
    button->setAlpha(1);
    button->setFrame({400, 100, 120, 40});  // off the screen
    EXPECT_EQ(run("expect \"开始录制\"\n"), 1);
}

// A registered verb returns "" on success. Otherwise it returns a reason, which the runner
// prefixes with file, line and verb.
TEST_F(ScriptRunnerTest, AppRegisteredVerbsAndFilesRelativeToTheScript) {
    std::vector<std::string> seen;
    runner.registerVerb("login", [&](automation::ScriptRunner&, const std::vector<std::string>& args) -> std::string {
        if (args.size() != 1) return "expects a user";
        seen.push_back(args[0]);
        return "";
    });
    std::string script = dir.file("flow.script");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // runFile reads it. shot.png resolves next to the script.
    std::ofstream(script) << "login \"用户 1\"\nsnapshot shot.png\ndrag #record 0 50\nlogin\n";
    EXPECT_EQ(runner.runFile(script), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"用户 1"}));
    EXPECT_TRUE(std::filesystem::exists(dir.file("shot.png")));
    // The fourth line, login with no user, fails with the script's path as the name. The first
    // line still ran once, and the snapshot and drag before the failure took effect.
    EXPECT_EQ(err.str(), script + ":4: login: expects a user\n");
    // A script file that cannot be read also gives 1.
    EXPECT_EQ(runner.runFile(dir.file("absent.script")), 1);
}

// Every verb checks its words before it acts: a line of the wrong shape says how the verb is
// written and does nothing.
TEST_F(ScriptRunnerTest, ALineOfTheWrongShapeSaysHowItsVerbIsWritten) {
    // Pairs of a malformed line and the usage text its verb must report. Among them are a zero
    // timeout, empty words, and a quoted "#record", which counts as text rather than an id.
    const std::pair<const char*, const char*> cases[] = {
        {"tap", "expects \"text\", #id or X Y"},
        {"tap 30 x", "expects \"text\", #id or X Y"},
        {"drag #record 1", "expects \"text\"|#id DX DY, or X1 Y1 X2 Y2"},
        {"drag 1 2 3 x", "expects \"text\"|#id DX DY, or X1 Y1 X2 Y2"},
        {"tapinrow 开始 #record", "expects \"words\" #id [SECONDS]"},
        {"tapinrow \"\" #record", "expects \"words\" #id [SECONDS]"},
        {"tapinrow \"开始\" \"#record\"", "expects \"words\" #id [SECONDS]"},
        {"tapinrow \"开始\" #record 0", "expects \"words\" #id [SECONDS]"},
        {"tapfirstrow #", "expects #id"},
        {"still 0", "expects at most SECONDS"},
        {"still 1 2", "expects at most SECONDS"},
        {"gone #record -1", "expects \"text\"|#id [SECONDS]"},
        {"seeitem", "expects \"text\" [SECONDS]"},
        {"scroll x", "expects [\"text\"|#id] DY"},
        {"pull a b", "expects at most \"text\" or #id"},
        {"compose \"pinyin\"", "expects \"composition\" \"committed text\""},
        {"wait -1", "expects SECONDS"},
        {"background now", "takes no arguments"},
        {"clear all", "expects nothing"},
        {"dump a b", "expects at most FILE"},
    };
    for (const auto& [line, usage] : cases) {
        SCOPED_TRACE(line);
        err.str("");
        // The tap appended after each line must never run, which the taps check at the end
        // confirms.
        EXPECT_EQ(run(std::string(line) + "\ntap #record\n"), 1);
        // The verb is everything before the first space. For a bare "tap", find returns npos and
        // substr keeps the whole line.
        const std::string verb = std::string(line).substr(0, std::string(line).find(' '));
        EXPECT_EQ(err.str(), "demo.script:1: " + verb + ": " + usage + "\n");
    }
    EXPECT_EQ(taps, 0);
}

// A verb of the app's own is checked as the runner's are: it acts on the first form its line fits,
// with the numbers written and the seconds given, or those it takes without them.
TEST_F(ScriptRunnerTest, AVerbActsOnTheFirstFormItsLineFits) {
    using enum automation::ScriptRunner::Arg;
    std::vector<std::string> seen;
    // Forms are tried in the order listed. When the matching form has no Seconds, l.seconds holds
    // the default 7 given last.
    runner.registerVerb("probe", automation::ScriptRunner::checkedVerb(
                                     {{Id}, {Id, Seconds}, {Id, Number}, {Word}}, "expects #id [SECONDS|NUMBER]",
                                     [&](automation::ScriptRunner&, const automation::ScriptRunner::Line& l) {
                                         std::ostringstream line;
                                         line << l.form << ":" << l.seconds;
                                         for (double n : l.numbers) line << ":" << n;
                                         seen.push_back(line.str());
                                         return std::string();
                                     },
                                     7));
    EXPECT_EQ(run("probe #a\nprobe #a 2\nprobe #a -2\nprobe \"#a\"\nprobe #a soon\n"), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:7", "1:2", "2:7:-2", "3:7"}));
    EXPECT_EQ(err.str(), "demo.script:5: probe: expects #id [SECONDS|NUMBER]\n");
}

// Each dump line has the class and frame, then flags such as selected, clips, tag, bg, alpha,
// hidden and noninteractive, then the quoted text. The rgb 64,167,255 prints as #40a7ff with alpha
// ff, and quotes inside the text are escaped.
TEST_F(ScriptRunnerTest, DumpListsClassFrameFlagsAndText) {
    button->setSelected(true);
    auto panel = add(Rect{0, 200, 320, 100.5});
    panel->setBackgroundColor(Color::rgb(64, 167, 255));
    panel->setTag(3);
    panel->setClipsToBounds(true);
    auto caption = add<Label>(Rect{10, 10, 80, 21}, panel.get());
    caption->setText("横屏\"录制\"");
    caption->setAlpha(0.5);
    auto cover = add(Rect{0, 0, 320, 100}, panel.get());
    cover->setHidden(true);
    EXPECT_EQ(automation::dumpView(*window),
              "Window (0,0,320,568) bg=#ffffffff\n"
              "  Button (20,100,120,40) #record selected \"开始录制\"\n"
              "  View (0,200,320,100.5) clips tag=3 bg=#40a7ffff\n"
              "    Label (10,10,80,21) alpha=0.5 noninteractive \"横屏\\\"录制\\\"\"\n"
              "    View (0,0,320,100) hidden\n");
}

TEST_F(ScriptRunnerTest, StillWaitsForTheMoveAndWhatFinishesIt) {
    bool finished = false;
    // A 0.3-second move whose completion sets finished.
    Animation::animate(0.3, [&] { button->setFrame({20, 300, 120, 40}); }, [&](bool) { finished = true; });
    // "still" with no arguments must wait past the animation's end, including its completion.
    EXPECT_EQ(run("still\n"), 0) << err.str();
    EXPECT_TRUE(finished);
    // Checked at the virtual clock's current time, which still has to pass the animation's end.
    EXPECT_FALSE(button->isAnimating(base::Clock::monotonicNow()));
}

// The text is long and the tap can leave the caret anywhere in it; clear must still remove all of
// it before type enters the new text.
TEST_F(ScriptRunnerTest, ClearEmptiesTheFieldWhereverItsCaretStands) {
    auto field = add<TextField>(Rect{20, 200, 280, 30});
    field->setAccessibilityIdentifier("title");
    field->setText("《极速飞车》2015-11-27_18_30_00");
    EXPECT_EQ(run("tap #title\n"
                  "clear\n"
                  "type \"决赛\"\n"
                  "fieldtext #title \"决赛\"\n"),
              0)
        << err.str();
}

// wait sleeps in real time and leaves the virtual clock unchanged; advance moves the virtual clock
// by exactly its seconds.
TEST_F(ScriptRunnerTest, WaitUsesRealTimeWhileTheVirtualClockStands) {
    double before = base::Clock::monotonicNow();
    EXPECT_EQ(run("wait 0.05\n"), 0);
    EXPECT_EQ(base::Clock::monotonicNow(), before);
    EXPECT_EQ(run("advance 3\n"), 0);
    EXPECT_EQ(base::Clock::monotonicNow(), before + 3);
}

}  // namespace
