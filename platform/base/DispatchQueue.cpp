#include "base/DispatchQueue.h"

#include <algorithm>
#include <future>

namespace base {

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), 1));
}

DispatchQueue& DispatchQueue::global() {
    // Lives for the whole process: work may still be queued while statics are torn down.
    static DispatchQueue* queue = new DispatchQueue("global", std::max(2u, std::thread::hardware_concurrency()));
    return *queue;
}

DispatchQueue::DispatchQueue(std::string label, unsigned workers) : label_(std::move(label)) {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { workerLoop(); });
}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) {
        // The last owner may be a task on this very queue; that worker cannot join itself.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

void DispatchQueue::workerLoop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping, and every queued task has run
            task = std::move(tasks_.front());
            tasks_.pop_front();
            ++busy_;
        }
        task();
        task = nullptr;
        {
            std::lock_guard lock(mutex_);
            --busy_;
            if (busy_ == 0 && tasks_.empty()) idle_.notify_all();
        }
    }
}

void DispatchQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

bool DispatchQueue::isCurrent() const {
    auto me = std::this_thread::get_id();
    return std::any_of(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == me; });
}

void DispatchQueue::sync(const Task& task) {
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
    if (threads_.size() == 1) {
        sync([] {});
        return;
    }
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return tasks_.empty() && busy_ == 0; });
}

}  // namespace base
