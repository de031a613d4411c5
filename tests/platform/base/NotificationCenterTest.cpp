/*
 * Checks that the shared notification center calls observers registered for a posted name,
 * filtering by sender when one is given. The token that addObserver returns controls the
 * registration: removing it, or letting it go out of scope, stops delivery, even when an earlier
 * handler removes it during the same post. Handlers run on the thread that calls post.
 */
#include "base/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

using base::Notification;
using base::NotificationCenter;

TEST(NotificationCenterTest, DeliversByNameAndSender) {
    auto& center = NotificationCenter::defaultCenter();
    int a = 0, b = 0;
    std::vector<std::string> seen;
    // A null sender observes posts from any object, and the posted third argument reaches the
    // handler as n.object.
    auto any = center.addObserver("kRecordFinshedNotification", nullptr,
                                  [&](const Notification& n) { seen.push_back("any:" + n.object.toString()); });
    auto onlyA = center.addObserver("kRecordFinshedNotification", &a,
                                    [&](const Notification& n) { seen.push_back("a:" + n.object.toString()); });
    // The post from &a reaches both observers in registration order; the one from &b reaches only
    // the any-sender observer; the other name reaches neither.
    center.post("kRecordFinshedNotification", &a, 1);
    center.post("kRecordFinshedNotification", &b, 2);
    center.post("somethingElse", &a, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"any:1", "a:1", "any:2"}));
}

TEST(NotificationCenterTest, RemovedOrDestroyedObserversAreNeverCalled) {
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    auto removed = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
    center.removeObserver(removed);
    {
        auto destroyed = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
    }
    center.post("n");
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, ObserverRemovedByAnEarlierHandlerIsSkipped) {
    auto& center = NotificationCenter::defaultCenter();
    // Declared before the first handler captures it by reference, so the handler removes the token
    // that is assigned to it on the next line.
    NotificationCenter::Token second;
    int secondCalls = 0;
    auto first = center.addObserver("n", nullptr, [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver("n", nullptr, [&](const Notification&) { ++secondCalls; });
    center.post("n");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenterTest, DeliveredOnThePostingThread) {
    auto& center = NotificationCenter::defaultCenter();
    std::thread::id deliveredOn;
    auto token = center.addObserver("bg", nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post("bg");
    });
    t.join();
    EXPECT_EQ(deliveredOn, poster);
}
