/*
 * Tests the main run loop, its timers and the dispatch queues, mostly under the virtual clock of
 * VirtualTimeTest, where advance moves time on and the tests expect due work to have run. Delayed
 * work and timers run by due time, with posting order breaking ties, and are dropped when
 * cancelled, when their owner is gone, or when the timer handle is released or invalidated. The
 * tests that switch to the real clock cover posts and quits from other threads, bounded waits and
 * sleeping. Every table case calls RunLoop::resetMain first, so work left by one case cannot fire
 * in the next.
 */
#include "base/Date.h"
#include "base/DispatchQueue.h"
#include "base/RunLoop.h"

#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using base::RunLoop;
using base::Timer;

namespace {

class RunLoopTest : public testsupport::VirtualTimeTest {
public:
    // Names of the actions that ran, in the order they ran; note builds an action that appends its
    // name.
    std::vector<std::string> log;
    auto note(std::string what) {
        // The action captures this, so it must not run after the fixture is gone.
        return [this, what] { log.push_back(what); };
    }
};

}  // namespace

TEST_F(RunLoopTest, DelayedWorkAndTimersFireInTimeOrder) {
    struct Case {
        const char* name;
        // arrange posts work and may push shared pointers into keep to hold owners or timer
        // handles alive through the steps; whatever it does not keep dies when it returns.
        std::function<void(RunLoopTest&, std::vector<std::shared_ptr<void>>&)> arrange;
        // Successive advance amounts, in seconds.
        std::vector<double> steps;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"by due time, not by posting order",
         [](RunLoopTest& t, auto&) {
             RunLoop::main().postDelayed(2, t.note("b"));
             RunLoop::main().postDelayed(1, t.note("a"));
             RunLoop::main().postDelayed(3, t.note("c"));
         },
         {10},
         {"a", "b", "c"}},
        {"equal due times keep posting order",
         [](RunLoopTest& t, auto&) {
             RunLoop::main().postDelayed(1, t.note("first"));
             RunLoop::main().postDelayed(1, t.note("second"));
         },
         {1},
         {"first", "second"}},
        {"not before its time",
         [](RunLoopTest& t, auto&) { RunLoop::main().postDelayed(2, t.note("late")); },
         {1.999},
         {}},
        {"work scheduled by work that fired joins the order",
         [](RunLoopTest& t, auto&) {
             // Fires at 1 and posts for 1.5, which lands between b at 1.2 and d at 2 although it
             // was posted last.
             RunLoop::main().postDelayed(1, [&t] {
                 t.log.push_back("a@1");
                 RunLoop::main().postDelayed(0.5, t.note("c@1.5"));
             });
             RunLoop::main().postDelayed(2, t.note("d@2"));
             RunLoop::main().postDelayed(1.2, t.note("b@1.2"));
         },
         {5},
         {"a@1", "b@1.2", "c@1.5", "d@2"}},
        {"cancelled work never runs",
         [](RunLoopTest& t, auto&) {
             auto id = RunLoop::main().postDelayed(1, t.note("cancelled"));
             RunLoop::main().postDelayed(2, t.note("kept"));
             RunLoop::main().cancel(id);
         },
         {5},
         {"kept"}},
        {"work whose owner is gone is dropped",
         [](RunLoopTest& t, auto& keep) {
             // owner dies when arrange returns, so the orphan is dropped at its due time; survivor
             // lives on in keep.
             auto owner = std::make_shared<int>(1);
             auto survivor = std::make_shared<int>(2);
             RunLoop::main().postDelayed(1, t.note("orphan"), owner);
             RunLoop::main().postDelayed(1, t.note("owned"), survivor);
             keep.push_back(survivor);
         },
         {2},
         {"owned"}},
        {"a timer whose owner dropped it never fires",
         [](RunLoopTest& t, auto&) {
             // Timer::schedule returns the handle that keeps the timer alive; nothing here keeps
             // it.
             auto timer = Timer::schedule(1, true, [&t](Timer&) { t.log.push_back("tick"); });
             (void)timer;  // released at the end of this scope
         },
         {5},
         {}},
        {"repeating timer fires once per interval",
         [](RunLoopTest& t, auto& keep) {
             keep.push_back(Timer::schedule(1, true, [&t](Timer& tm) {
                 // fireCount starts at 1 on the first firing: by 3.5 seconds a one-second timer
                 // has fired at 1, 2 and 3.
                 t.log.push_back("tick" + std::to_string(tm.fireCount()));
             }));
         },
         {3.5},
         {"tick1", "tick2", "tick3"}},
        {"first delay then interval",
         [](RunLoopTest& t, auto& keep) {
             // First fire after 2, then every 1: nothing by 1.9, tick1 at 2.0, tick2 at 3.0 when
             // the steps add up.
             keep.push_back(Timer::schedule(2, 1, true, [&t](Timer& tm) {
                 t.log.push_back("tick" + std::to_string(tm.fireCount()));
             }));
         },
         {1.9, 0.1, 1},
         {"tick1", "tick2"}},
        {"a timer invalidated by its own action stops",
         [](RunLoopTest& t, auto& keep) {
             keep.push_back(Timer::schedule(1, true, [&t](Timer& tm) {
                 t.log.push_back("tick");
                 // Invalidating inside the second firing stops the timer for the rest of the ten
                 // seconds.
                 if (tm.fireCount() == 2) tm.invalidate();
             }));
         },
         {10},
         {"tick", "tick"}},
        {"one-shot timer fires once",
         [](RunLoopTest& t, auto& keep) {
             keep.push_back(Timer::schedule(1, false, [&t](Timer&) { t.log.push_back("once"); }));
         },
         {5},
         {"once"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunLoop::resetMain();
        log.clear();
        std::vector<std::shared_ptr<void>> keep;
        c.arrange(*this, keep);
        // Steps add up, so {1.9, 0.1, 1} reaches 1.9, 2.0 and 3.0 seconds in turn.
        for (double s : c.steps) advance(s);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(RunLoopTest, LateRepeatingTimerDoesNotBurst) {
    // A main thread that was busy for 5 intervals sees one late fire, then the old rhythm.
    base::Clock::useReal();
    base::Clock::useVirtual();
    RunLoop::resetMain();
    int fires = 0;
    auto timer = Timer::schedule(1, true, [&](Timer&) { ++fires; });
    // Jumps the clock 5.5 seconds ahead without running the loop, so the beats at 1 to 5 are all
    // missed.
    base::Clock::setVirtualMonotonic(base::Clock::monotonicNow() + 5.5);  // time passes, loop not run
    RunLoop::main().runUntilIdle();
    // The five missed beats collapse into a single late fire.
    EXPECT_EQ(fires, 1);
    advance(0.4);  // next beat at +6 on the original rhythm
    EXPECT_EQ(fires, 1);
    advance(0.1);
    // The beat at +6 fires, keeping the rhythm from when the timer was scheduled rather than from
    // the late fire.
    EXPECT_EQ(fires, 2);
}

// The sign-in countdown: started at once from the distant past, paused in its own tick by moving
// the fire date to the distant future, and started again later.
TEST_F(RunLoopTest, TimerPausesAtTheDistantFutureAndResumes) {
    int ticks = 0;
    auto timer = Timer::schedule(1, true, [&](Timer& t) {
        // The third tick pauses by moving the fire date instead of invalidating, so the timer
        // stays valid and can be resumed.
        if (++ticks == 3) t.setFireDate(base::kDistantFuture);
    });
    // A fire date in the past is due at once, so the first tick comes without waiting an interval.
    timer->setFireDate(base::kDistantPast);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(ticks, 1) << "the distant past fires on the next turn";
    advance(2);
    // The ticks at +1 and +2 follow the first one, and the third moves the date to the distant
    // future.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(timer->fireDate(), base::kDistantFuture);
    advance(100);
    EXPECT_EQ(ticks, 3) << "a paused timer does not fire";
    EXPECT_TRUE(timer->isValid());

    // setFireDate takes wall-clock time, hence wallNow here.
    double resumeAt = base::Clock::wallNow() + 0.5;
    timer->setFireDate(resumeAt);
    EXPECT_NEAR(timer->fireDate(), resumeAt, 1e-6);
    advance(0.4);
    EXPECT_EQ(ticks, 3);
    advance(0.1);
    EXPECT_EQ(ticks, 4);
    advance(1);
    EXPECT_EQ(ticks, 5) << "the interval runs on from the resumed firing";

    timer->invalidate();
    timer->setFireDate(base::kDistantPast);
    advance(5);
    EXPECT_EQ(ticks, 5) << "an invalidated timer stays dead";
}

TEST_F(RunLoopTest, PostFromAnotherThreadWakesTheLoop) {
    base::Clock::useReal();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        RunLoop::main().post([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    // A long time-out: the loop must be woken by the post, not by the time-out expiring.
    auto start = std::chrono::steady_clock::now();
    // runUntil runs the loop on this thread until the condition holds or 30 seconds pass, and
    // returns whether it held.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran.load(); }, 30));
    worker.join();
    // The work runs on the thread running the loop, not on the worker that posted it.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(RunLoopTest, AWaitEndsAtItsBoundWhileWorkKeepsComing) {
    base::Clock::useReal();
    bool again = true;
    int turns = 0;
    // Each turn posts itself again, so the loop never goes idle and only the 0.2-second bound can
    // end the wait.
    std::function<void()> repost = [&] {
        ++turns;
        if (again) RunLoop::main().post(repost);
    };
    RunLoop::main().post(repost);
    // False because the condition never held.
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.2));
    EXPECT_GT(turns, 1);
    again = false;
    // Runs the pending repost, which no longer posts again, so nothing is left on the loop.
    RunLoop::main().runUntilIdle();
}

TEST_F(RunLoopTest, RunReturnsAfterQuitPostedFromAnotherThread) {
    base::Clock::useReal();
    std::vector<int> order;
    // Posted before the worker starts, so run handles 1 first, then waits for the worker's post,
    // whose quit makes run return.
    RunLoop::main().post([&] { order.push_back(1); });
    std::thread worker([&] {
        RunLoop::main().post([&] {
            order.push_back(2);
            RunLoop::main().quit();
        });
    });
    RunLoop::main().run();
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// A quit asked while a wait runs the loop (a script waiting on a condition when the app is told to
// end) ends that wait too, and every later one: the app is on its way out.
TEST_F(RunLoopTest, AQuitEndsTheWaitsThatRunTheLoop) {
    base::Clock::useReal();
    // Quit is asked 50 ms into a wait that could otherwise last 60 seconds.
    RunLoop::main().postDelayed(0.05, [] { RunLoop::main().quit(); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 60));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(RunLoop::main().isQuitting());
    // Once quitting, a later wait whose condition stays false also returns false.
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 60));
    bool ran = false;
    // The assignment yields true, so the condition holds and runUntil answers true even while
    // quitting.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran = true; }, 60)) << "a condition that holds still answers";
}

TEST(DispatchQueueTest, SerialQueueRunsInOrderOnItsOwnThread) {
    auto queue = base::DispatchQueue::serial("video_queue");
    EXPECT_EQ(queue->label(), "video_queue");
    std::vector<int> seen;
    std::thread::id worker;
    for (int i = 0; i < 100; ++i)
        queue->async([&, i] {
            seen.push_back(i);
            worker = std::this_thread::get_id();
        });
    // sync on a serial queue runs after everything queued before it, so once it returns seen can
    // be read here.
    queue->sync([] {});  // everything before has been taken and run
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(DispatchQueueTest, SyncFromTheQueueItselfDoesNotDeadlock) {
    auto queue = base::DispatchQueue::serial("nested");
    bool inner = false;
    // The inner sync is made from the queue's own thread; the test passes only if its block runs
    // instead of waiting forever behind the outer one.
    queue->sync([&] { queue->sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(DispatchQueueTest, QueueReleasedByItsOwnTaskFinishesWhatIsQueued) {
    // The queue's last owner is a task on it: the queue dies on its own worker, which must still
    // run the work queued behind that task without touching the dead queue.
    auto queue = base::DispatchQueue::serial("self_owned");
    std::promise<void> gate;
    auto last = std::make_shared<std::promise<std::thread::id>>();
    auto lastRan = last->get_future();
    // The first task blocks on the gate, so the next two are queued before the test drops its
    // reference.
    queue->async([opened = gate.get_future().share()] { opened.wait(); });
    // After queue.reset this capture is the last owner, so the queue is destroyed on its own
    // worker when the task is done.
    queue->async([owner = queue] {});
    queue->async([last] { last->set_value(std::this_thread::get_id()); });
    queue.reset();
    gate.set_value();
    // Bounded at ten seconds, so a worker that stopped fails the test instead of hanging it.
    ASSERT_EQ(lastRan.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(lastRan.get(), std::this_thread::get_id());
}

TEST(DispatchQueueTest, GlobalQueueRunsConcurrentlyAndDrains) {
    std::atomic<int> done{0};
    std::atomic<int> concurrent{0}, peak{0};
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    for (int i = 0; i < 2; ++i)
        base::DispatchQueue::global().async([&] {
            int now = ++concurrent;
            peak = std::max(peak.load(), now);
            // Both tasks must be inside at once for either to go on: proves two workers.
            std::unique_lock lock(m);
            ++arrived;
            cv.notify_all();
            cv.wait(lock, [&] { return arrived == 2; });
            --concurrent;
            ++done;
        });
    // drain returns once the tasks given to the global queue have finished.
    base::DispatchQueue::global().drain();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(peak, 2);
}

// A thread asleep until a due time wakes once the clock gets there, or as soon as its wake-up
// condition is made true, and never before either.
TEST_F(RunLoopTest, SleepUntilWakesAtTheDueTimeOrWhenWoken) {
    const double due = base::Clock::monotonicNow() + 1.0;
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        base::Clock::sleepUntil(due, [] { return false; });
        woke = true;
    });
    // 0.9 seconds leaves the sleeper 0.1 short of its due time.
    advance(0.9);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room to wake wrongly
    EXPECT_FALSE(woke);
    // 0.2 more passes the due time, so the sleeper wakes and join returns.
    advance(0.2);
    sleeper.join();
    EXPECT_TRUE(woke);

    std::atomic<bool> stop{false};
    // An hour-long sleep that only its condition can end.
    std::thread stopped([&] { base::Clock::sleepUntil(base::Clock::monotonicNow() + 3600, [&] { return stop.load(); }); });
    // stop is set before wakeSleepers, so the sleeper sees it true whether it checks before or
    // after the wake.
    stop = true;
    base::Clock::wakeSleepers();
    stopped.join();

    base::Clock::useReal();
    const double realDue = base::Clock::monotonicNow() + 0.05;
    // With the real clock, sleepUntil must not return before monotonicNow reaches the due time.
    base::Clock::sleepUntil(realDue, [] { return false; });
    EXPECT_GE(base::Clock::monotonicNow(), realDue);
}
