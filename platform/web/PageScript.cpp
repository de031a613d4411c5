/*
 * Runs a page's scripts in a separate runner process and mirrors their effects onto the app's copy
 * of the page. start() spawns the runner on one end of a socket pair, sends it the markup and
 * checks that it parsed the same number of elements. run() and evaluate() then send a script and,
 * until the "done" reply, pass each change message through apply() to the HtmlDocument and Host.
 * Channel turns socket bytes into messages under a deadline. A timeout, a lost connection, a
 * memory report or an unrecognised message goes through end(), which kills and reaps the process
 * and records the first reason, after which start() refuses to run again.
 */
#include "web/PageScript.h"

#include "base/Log.h"
#include "web/Address.h"
#include "web/ScriptMessage.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// The runner is spawned with the app's own environment.
extern char** environ;

#ifndef PAGE_SCRIPT_RUNNER
#define PAGE_SCRIPT_RUNNER "vistrel-pagescript"
#endif

namespace web {

namespace {

// The descriptor the runner finds its socket on.
constexpr int kRunnerSocket = 3;

// How a receive under a deadline finished: a whole message arrived, the deadline passed, or the
// connection or stream can no longer be used.
enum class Wait { Message, OutOfTime, Lost };

// Text for a stop reason, used in the log and as run()'s error; Stop::None gives an empty string.
const char* describe(PageScript::Stop why) {
    switch (why) {
        case PageScript::Stop::OutOfTime: return "the page's scripts ran out of time";
        case PageScript::Stop::OutOfMemory: return "the page's scripts ran out of memory";
        case PageScript::Stop::Lost: return "the page's scripts could not run";
        default: return "";
    }
}

}  // namespace

// Collects socket bytes into messages; the reader is given the largest message size it accepts.
struct PageScript::Channel {
    explicit Channel(size_t maxMessageBytes) : reader(maxMessageBytes) {}
    ScriptMessageReader reader;

    Wait receive(int socket, double deadline, ScriptMessage& message) {
        for (;;) {
            // Buffered messages are handed out before waiting again, since one recv may bring in
            // several.
            if (auto next = reader.next()) {
                message = std::move(*next);
                return Wait::Message;
            }
            if (reader.broken()) return Wait::Lost;
            const double left = deadline - monotonicSeconds();
            if (left <= 0) return Wait::OutOfTime;
            pollfd fd{socket, POLLIN, 0};
            // The +1 keeps the timeout from rounding down to zero: with 0.4 ms left, int(0.4) is 0
            // and poll would return at once, spinning until the deadline; 1 ms makes it wait.
            const int ready = ::poll(&fd, 1, int(left * 1000) + 1);
            if (ready < 0 && errno != EINTR) return Wait::Lost;
            // Interrupted and timed-out polls loop back to where the deadline is checked again.
            if (ready <= 0) continue;
            char buffer[1 << 16];
            // MSG_DONTWAIT means a spurious readiness cannot block past the deadline.
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
            // Zero bytes means the runner's end is closed, as when the process has died.
            if (n == 0) return Wait::Lost;
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
                return Wait::Lost;
            }
            reader.feed(buffer, size_t(n));
        }
    }
};

PageScript::PageScript(HtmlDocument& document, std::string markup, std::string pageURL, Host& host, Limits limits)
    : document_(document), markup_(std::move(markup)), pageURL_(std::move(pageURL)), host_(host), limits_(limits) {}

// Stop::None, so destruction kills the runner without recording a stop reason.
PageScript::~PageScript() { end(Stop::None); }

std::string PageScript::runnerPath() { return PAGE_SCRIPT_RUNNER; }

std::string PageScript::resolve(const std::string& address) const { return resolveAddress(pageURL_, address); }

// Each step checks its own state, so a second call, or a call with nothing started, only records
// the reason.
void PageScript::end(Stop why) {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so a script stuck in a loop still ends; waitpid reaps the
        // process and is retried when interrupted.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    channel_.reset();
    // Only the first reason is kept, so a later Lost from teardown does not overwrite OutOfTime.
    if (why != Stop::None && stop_ == Stop::None) {
        stop_ = why;
        base::log::debug(std::string(describe(why)) + ": " + pageURL_);
    }
}

bool PageScript::start() {
    if (pid_ > 0) return true;
    if (stop_ != Stop::None) return false;
    int pair[2];
    // SOCK_CLOEXEC keeps the app's end out of the runner and out of any other process the app
    // starts; the runner's end reaches it only through the dup2 action below, which clears the
    // flag on the copy.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        end(Stop::Lost);
        return false;
    }
    // Moved onto its number in the runner, the socket must not already be that number: a
    // descriptor duplicated onto itself would keep its close-on-exec flag.
    if (pair[1] == kRunnerSocket) {
        const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kRunnerSocket + 1);
        ::close(pair[1]);
        pair[1] = moved;
    }
    // Stored before the check below so that end() closes it on failure.
    socket_ = pair[0];
    if (pair[1] < 0) {
        end(Stop::Lost);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The runner's standard input is /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kRunnerSocket);
    // The runner gets nothing else of the app's: no connection, no file.
    posix_spawn_file_actions_addclosefrom_np(&actions, kRunnerSocket + 1);
    const std::string path = runnerPath();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (spawned != 0) {
        base::log::warning("cannot start " + path);
        end(Stop::Lost);
        return false;
    }
    pid_ = pid;
    // A change a script reports is never larger than what its interpreter may hold.
    channel_ = std::make_unique<Channel>(limits_.memoryBytes + (size_t(1) << 20));

    // The handshake has its own start-up deadline, so a slow process start does not use up the
    // scripts' budget.
    const double deadline = monotonicSeconds() + limits_.startSeconds;
    if (!sendAll(socket_, encodeScriptMessage({"open", markup_, pageURL_, std::to_string(limits_.memoryBytes)}), deadline)) {
        end(Stop::Lost);
        return false;
    }
    ScriptMessage ready;
    // The runner answers with its element count; the indexes carried by every later message only
    // line up when both parses produced the same count.
    if (channel_->receive(socket_, deadline, ready) != Wait::Message || ready.size() != 2 || ready[0] != "ready" ||
        ready[1] != std::to_string(document_.elementCount())) {
        end(Stop::Lost);
        return false;
    }
    return true;
}

bool PageScript::run(const std::string& source, std::string* error) {
    std::string outcome;
    bool ok = false;
    if (start()) {
        // The page's budget starts with its first run and is shared by every later one; a failed
        // start leaves it unset.
        if (pageDeadline_ < 0) pageDeadline_ = monotonicSeconds() + limits_.seconds;
        ok = exchange("run", source, pageDeadline_, outcome);
    }
    // A stop reason takes precedence over the exception text, which may be empty after a stop.
    if (error) *error = stop_ != Stop::None ? describe(stop_) : outcome;
    return ok;
}

bool PageScript::evaluate(const std::string& source, std::string& result) {
    if (!start()) return false;
    std::string outcome;
    // Each evaluation gets a full budget of its own and leaves the page's deadline untouched; on
    // failure `result` keeps its old value.
    if (!exchange("evaluate", source, monotonicSeconds() + limits_.seconds, outcome)) return false;
    result = std::move(outcome);
    return true;
}

bool PageScript::exchange(const std::string& op, const std::string& source, double deadline, std::string& outcome) {
    if (!sendAll(socket_, encodeScriptMessage({op, source}), deadline)) {
        // A send that failed because the deadline had passed counts as running out of time, not as
        // a lost runner.
        end(monotonicSeconds() >= deadline ? Stop::OutOfTime : Stop::Lost);
        return false;
    }
    // Until "done", every message is a change the running script made, applied in the order it
    // arrives.
    for (;;) {
        ScriptMessage message;
        switch (channel_->receive(socket_, deadline, message)) {
            case Wait::OutOfTime:
                end(Stop::OutOfTime);
                return false;
            case Wait::Lost:
                end(Stop::Lost);
                return false;
            case Wait::Message:
                break;
        }
        if (message[0] == "done" && message.size() == 3) {
            outcome = std::move(message[2]);
            // "1" means the script completed; otherwise outcome holds the exception text.
            return message[1] == "1";
        }
        // The runner sends this just before it exits on reaching its memory cap.
        if (message[0] == "memory") {
            end(Stop::OutOfMemory);
            return false;
        }
        // A message apply() does not recognise means the two sides no longer agree, so the runner
        // is ended.
        if (!apply(message, deadline)) {
            end(Stop::Lost);
            return false;
        }
    }
}

bool PageScript::apply(const ScriptMessage& message, double deadline) {
    const std::string& op = message[0];
    // Accepts only a whole decimal number below the element count: "12x" stops at 'x' and ""
    // parses nothing, so both give null, as does "-1".
    auto element = [&](const std::string& index) -> Node* {
        char* end = nullptr;
        const long value = std::strtol(index.c_str(), &end, 10);
        if (end == index.c_str() || *end || value < 0 || value >= document_.elementCount()) return nullptr;
        return document_.elementAt(int(value));
    };
    // log and title carry no element index, so they are handled before an index is read.
    if (op == "log" && message.size() == 2) {
        base::log::debug("page: " + message[1]);
        return true;
    }
    if (op == "title" && message.size() == 2) {
        document_.setTitle(message[1]);
        host_.titleChanged();
        return true;
    }
    if (message.size() < 2) return false;
    Node* node = element(message[1]);
    // The runner holds the same elements: one it names that is not here is a runner gone wrong.
    if (!node) return false;
    if (op == "attr" && message.size() == 4) {
        node->setAttribute(message[2], message[3]);
        // Only a src change needs the host to react beyond the attribute itself.
        if (message[2] == "src") host_.elementSourceChanged(*node);
    } else if (op == "text" && message.size() == 3) {
        document_.replaceChildrenWithText(*node, message[2]);
        host_.elementContentChanged(*node);
    } else if (op == "play" && message.size() == 2) {
        host_.elementPlay(*node);
    } else if (op == "pause" && message.size() == 2) {
        host_.elementPause(*node);
    } else if (op == "paused?" && message.size() == 2) {
        // The runner blocks until this answer comes; it is sent under the same deadline as the
        // script.
        if (!sendAll(socket_, encodeScriptMessage({"paused", host_.isPaused(*node) ? "1" : "0"}), deadline)) return false;
    } else {
        return false;
    }
    return true;
}

}  // namespace web
