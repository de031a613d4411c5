#pragma once
// Background work: named serial queues (one worker thread each, started on first use) and one
// global concurrent queue (a small pool). Results go back to the main thread with dispatchMain.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace base {

class DispatchQueue {
public:
    using Task = std::function<void()>;

    // A serial queue: tasks run one at a time in submission order on the queue's own thread.
    static std::shared_ptr<DispatchQueue> serial(std::string label);
    // The process-wide concurrent queue (as many workers as cores, at least 2).
    static DispatchQueue& global();

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(Task task);
    // Runs `task` on the queue and returns once it has run. Must not be called from the queue's
    // own thread for a serial queue (it would wait on itself); that case runs the task inline.
    void sync(const Task& task);
    // Waits until every task submitted before this call has run.
    void drain();
    // True when the calling thread is one of this queue's workers.
    bool isCurrent() const;

private:
    DispatchQueue(std::string label, unsigned workers);
    void workerLoop();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    std::vector<std::thread> threads_;
    unsigned busy_ = 0;
    bool stopping_ = false;
};

}  // namespace base
