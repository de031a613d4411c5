#include "base/TerminationSignals.h"

#include "base/RunLoop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace base {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A byte no signal has: tells the reading thread to end.
constexpr unsigned char kStopByte = 0;

// What the handler touches: lock-free atomics only.
std::atomic<int> g_writeEnd{-1};
std::atomic<int> g_seen{0};
std::atomic<int> g_received{0};
std::atomic<bool> g_watching{false};

void handleTerminationSignal(int signal) {
    const int savedErrno = errno;
    if (g_seen.fetch_add(1) == 0) {
        int none = 0;
        g_received.compare_exchange_strong(none, signal);
        const unsigned char byte = static_cast<unsigned char>(signal);
        const int fd = g_writeEnd.load();
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        }
    } else {
        // Asked again while the first request is being served: the user means now. The signal
        // is blocked while its handler runs, so the raised one lands, with the default action,
        // as the handler returns.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
    }
    errno = savedErrno;
}

}  // namespace

struct TerminationSignals::State {
    int readEnd = -1;
    int writeEnd = -1;
    std::thread reader;
    struct sigaction previous[std::size(kSignals)] {};
    // The callback outlives no watch: a signal posted just before the watch ended finds it gone.
    std::shared_ptr<std::function<void(int)>> onSignal;
};

std::unique_ptr<TerminationSignals> TerminationSignals::watch(std::function<void(int signal)> onSignal) {
    bool idle = false;
    if (!g_watching.compare_exchange_strong(idle, true)) return nullptr;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        g_watching = false;
        return nullptr;
    }
    // The handler must never block on a full pipe.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);

    std::unique_ptr<TerminationSignals> watch(new TerminationSignals());
    auto& s = *(watch->state_ = std::make_unique<State>());
    s.readEnd = fds[0];
    s.writeEnd = fds[1];
    s.onSignal = std::make_shared<std::function<void(int)>>(std::move(onSignal));
    g_seen = 0;
    g_writeEnd = s.writeEnd;

    std::weak_ptr<std::function<void(int)>> callback = s.onSignal;
    s.reader = std::thread([readEnd = s.readEnd, callback] {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = ::read(readEnd, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == kStopByte) return;
            const int signal = byte;
            RunLoop::main().post([callback, signal] {
                if (auto f = callback.lock(); f && *f) (*f)(signal);
            });
        }
    });

    struct sigaction action {};
    action.sa_handler = handleTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    // Interrupted system calls elsewhere in the app carry on as if nothing happened.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &s.previous[i]);
        // A signal the starter chose to ignore stays ignored (nohup ignores the terminal's
        // hang-up; a shell's background job, Ctrl-C).
        if (s.previous[i].sa_handler == SIG_IGN) continue;
        ::sigaction(kSignals[i], &action, nullptr);
    }
    return watch;
}

TerminationSignals::~TerminationSignals() {
    auto& s = *state_;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &s.previous[i], nullptr);
    g_writeEnd = -1;
    const unsigned char stop = kStopByte;
    while (::write(s.writeEnd, &stop, 1) < 0 && errno == EINTR) {
    }
    if (s.reader.joinable()) s.reader.join();
    ::close(s.readEnd);
    ::close(s.writeEnd);
    s.onSignal.reset();
    g_watching = false;
}

int TerminationSignals::received() { return g_received.load(); }

void TerminationSignals::endProcessBy(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // Only a signal whose default action is not to end the process gets here.
    ::_exit(128 + signal);
}

}  // namespace base
