/*
 * Runs tasks on worker threads that share one State: a mutex-guarded deque, a condition variable
 * that wakes workers when work arrives or stopping is set, and a second one signalled when nothing
 * is queued or running. serial makes a queue with one worker; global makes a never-freed pool of
 * at least two. Workers start in the constructor and take tasks from the front of the deque. The
 * destructor sets stopping, and each worker keeps running queued tasks until the deque is empty
 * before it exits.
 */
#include "base/DispatchQueue.h"

#include <algorithm>
#include <future>

namespace base {

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    // The constructor is private, which is why this uses plain new.
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), 1));
}

DispatchQueue& DispatchQueue::global() {
    // Lives for the whole process: work may still be queued while statics are torn down.
    static DispatchQueue* queue = new DispatchQueue("global", std::max(2u, std::thread::hardware_concurrency()));
    return *queue;
}

struct DispatchQueue::State {
    std::mutex mutex;
    std::condition_variable cv;
    std::condition_variable idle;
    std::deque<Task> tasks;
    unsigned busy = 0;
    bool stopping = false;
};

DispatchQueue::DispatchQueue(std::string label, unsigned workers)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
    threads_.reserve(workers);
    // Each worker holds its own reference to the State, which keeps the State alive if the queue
    // object goes away first.
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([state = state_] { workerLoop(state); });
}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->cv.notify_all();
    for (auto& t : threads_) {
        // The last owner may be a task on this very queue; that worker cannot join itself. It
        // finishes what is queued on the shared state, which outlives this object.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

void DispatchQueue::workerLoop(const std::shared_ptr<State>& state) {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state->mutex);
            state->cv.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            // Even with stopping set, workers empty the queue before returning, so the
            // destructor's joins wait for every queued task.
            if (state->tasks.empty()) return;  // stopping, and every queued task has run
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
            // busy counts tasks that have been taken but not finished, so drain does not mistake
            // an empty deque for an idle queue while a task still runs.
            ++state->busy;
        }
        task();
        // Destroys the task and its captures before busy drops, so whatever they own is released
        // before drain can return.
        task = nullptr;
        {
            std::lock_guard lock(state->mutex);
            --state->busy;
            if (state->busy == 0 && state->tasks.empty()) state->idle.notify_all();
        }
    }
}

void DispatchQueue::async(Task task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
    }
    state_->cv.notify_one();
}

bool DispatchQueue::isCurrent() const {
    auto me = std::this_thread::get_id();
    return std::any_of(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == me; });
}

void DispatchQueue::sync(const Task& task) {
    // Called on one of this queue's own workers, the task runs inline instead of waiting on
    // itself.
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void DispatchQueue::drain() {
    // On a serial queue, tasks run in order, so an empty task queued now finishes only after
    // everything queued before it. With several workers there is no such order, so drain instead
    // waits for an empty deque and no busy worker, which also covers tasks submitted after the
    // call.
    if (threads_.size() == 1) {
        sync([] {});
        return;
    }
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [&] { return state_->tasks.empty() && state_->busy == 0; });
}

}  // namespace base
