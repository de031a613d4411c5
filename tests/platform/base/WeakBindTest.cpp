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

}  // namespace
