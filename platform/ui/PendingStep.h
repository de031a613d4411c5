#pragma once
// The rest of an animated transition (push, pop, present): it runs when the animation's time is
// up, or at once when another transition has to start first. Its owner's death cancels it.

#include "base/RunLoop.h"

#include <functional>
#include <memory>

namespace ui {

class PendingStep {
public:
    PendingStep() = default;
    PendingStep(const PendingStep&) = delete;
    PendingStep& operator=(const PendingStep&) = delete;
    ~PendingStep() { cancelTimer(); }

    bool isPending() const { return static_cast<bool>(step_); }

    // Runs `step` after `seconds` unless finished earlier. `owner` holds this step; it is kept
    // alive while the step runs, and a step whose owner is gone never runs.
    void schedule(double seconds, std::function<void()> step, std::weak_ptr<const void> owner) {
        finish();
        step_ = std::move(step);
        task_ = base::dispatchAfter(seconds, [this, owner] {
            auto keep = owner.lock();
            if (!keep) return;
            task_ = 0;
            finish();
        });
    }

    // Runs the pending step now, if there is one.
    void finish() {
        if (!step_) return;
        auto step = std::move(step_);
        step_ = nullptr;
        cancelTimer();
        step();
    }

private:
    void cancelTimer() {
        if (task_) base::RunLoop::main().cancel(task_);
        task_ = 0;
    }

    std::function<void()> step_;
    base::RunLoop::TaskId task_ = 0;
};

}  // namespace ui
