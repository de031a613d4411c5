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
    // What the workers touch lives apart from the queue and is shared with them: when a task on
    // the queue drops the queue's last owner, its worker is detached and must still find it.
    struct State;
    DispatchQueue(std::string label, unsigned workers);
    static void workerLoop(const std::shared_ptr<State>& state);

    std::string label_;
    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;
};

}  // namespace base
