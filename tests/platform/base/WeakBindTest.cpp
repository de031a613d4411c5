#include "base/WeakBind.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

struct Page {
    std::string log;
    void tapped(int row) { log += "tap" + std::to_string(row) + ";"; }
    void named(const std::string& who, int n) { log += who + std::to_string(n) + ";"; }
};

TEST(WeakBindTest, CallsTheOwnerWhileItLivesAndNothingAfter) {
    auto page = std::make_shared<Page>();
    std::function<void(int)> action = base::weakBind(page, &Page::tapped);
    std::function<void(int)> withBound = base::weakBind(page, &Page::named, std::string("row"));
    action(3);
    withBound(4);
    EXPECT_EQ(page->log, "tap3;row4;");

    std::weak_ptr<Page> watch = page;
    page.reset();
    EXPECT_TRUE(watch.expired()) << "a bound callback must not keep its owner alive";
    action(5);  // must not touch freed memory (ASan would report it)
    withBound(6);
}

TEST(WeakBindTest, WeakCallHandsTheLockedOwnerFirst) {
    auto page = std::make_shared<Page>();
    std::function<void(int)> cb = base::weakCall(page, [](Page& self, int n) { self.tapped(n * 2); });
    cb(2);
    EXPECT_EQ(page->log, "tap4;");
    page.reset();
    cb(1);
}

// A page whose shared-from-this handle is typed as its base, as views and view controllers are.
struct Sender {
    virtual ~Sender() = default;
};
struct Button : Sender {
    std::string title = "ok";
};
struct Base : std::enable_shared_from_this<Base> {
    virtual ~Base() = default;
};
struct DerivedPage : Base {
    std::string log;
    void clicked(Button& sender) { log += sender.title + ";"; }
    void counted(const std::string& what, int n) const { constLog += what + std::to_string(n) + ";"; }
    mutable std::string constLog;
    std::function<void(Sender&)> wire() { return base::weakBind(this, &DerivedPage::clicked); }
};

TEST(WeakBindTest, BindsThisThroughABaseHandleAndHandsTheSenderAsItsOwnClass) {
    auto page = std::make_shared<DerivedPage>();
    std::function<void(Sender&)> action = page->wire();
    std::function<void(int)> counted = base::weakBind(page.get(), &DerivedPage::counted, std::string("n"));
    std::function<void()> call = base::weakCall(page.get(), [](DerivedPage& self) { self.log += "call;"; });
    // A handle typed as the base, as weak_from_this() gives, names the derived method.
    std::function<void(Sender&)> viaBase = base::weakBind(page->weak_from_this(), &DerivedPage::clicked);
    Button button;
    action(button);
    viaBase(button);
    counted(2);
    call();
    EXPECT_EQ(page->log, "ok;ok;call;");
    EXPECT_EQ(page->constLog, "n2;");

    std::weak_ptr<DerivedPage> watch = page;
    page.reset();
    EXPECT_TRUE(watch.expired());
    action(button);
    viaBase(button);
    counted(3);
    call();
}

TEST(WeakBindTest, BoundArgumentsAreCopiedOncePerBindingAndReusedPerCall) {
    auto page = std::make_shared<Page>();
    std::string who = "a";
    auto cb = base::weakBind(page, &Page::named, who);
    who = "b";  // the binding holds its own copy
    cb(1);
    cb(2);
    EXPECT_EQ(page->log, "a1;a2;");
}

}  // namespace

// A delegate interface beside the base that owns the shared-from-this handle, as a page that is
// also a text field's or a request's delegate.
struct Listener {
    virtual ~Listener() = default;
    virtual void heard() = 0;
};
struct ListeningPage : Base, Listener {
    int heardCount = 0;
    int taps = 0;
    void heard() override { ++heardCount; }
    void tapped() { ++taps; }
};

TEST(WeakBindTest, APageHandsItselfOverAsItsOwnClassSharingItsOwnersCount) {
    auto page = std::make_shared<ListeningPage>();
    std::shared_ptr<ListeningPage> self = base::sharedSelf(page.get());
    EXPECT_EQ(self.get(), page.get());
    EXPECT_EQ(page.use_count(), 2) << "one count with the owner, not a second owner";
    // Through the second base the pointer is adjusted, and still the same object.
    std::shared_ptr<Listener> listener = self;
    listener->heard();
    EXPECT_EQ(page->heardCount, 1);
    self.reset();
    listener.reset();

    std::weak_ptr<ListeningPage> weak = base::weakSelf(page.get());
    EXPECT_EQ(weak.lock(), page);
    page.reset();
    EXPECT_TRUE(weak.expired());

    ListeningPage unowned;
    EXPECT_TRUE(base::weakSelf(&unowned).expired()) << "no owner yet: nothing to hand over";
}

TEST(WeakBindTest, AnActionThatDropsItsSenderCallsWhileThePageLives) {
    auto page = std::make_shared<ListeningPage>();
    std::function<void(Sender&)> action = base::weakBindDroppingSender(page.get(), &ListeningPage::tapped);
    Button button;
    action(button);
    std::function<void()> plain = base::weakBindDroppingSender(page.get(), &ListeningPage::tapped);
    plain();
    EXPECT_EQ(page->taps, 2);
    page.reset();
    action(button);  // the page is gone: nothing runs (ASan would see a call into it)
    plain();
}
