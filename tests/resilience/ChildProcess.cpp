/*
 * Runs a child process with posix_spawn, its standard output and error both written to one log
 * file, and follows it until it is reaped. Each constructor builds the arguments and environment
 * and spawns. waitUntil polls a condition while reaping without blocking, and waitForEnd waits up
 * to a bound, then kills. pid_ is -1 after a failed spawn or once the child is reaped, so later
 * signal and kill calls do nothing.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace resilience {

ChildProcess::ChildProcess(const std::string& childCase, const std::map<std::string, std::string>& env,
                           const std::string& logPath)
    : logPath_(logPath) {
    // Reruns this same test program; which child case runs is passed through the environment, not
    // arguments.
    spawn({"/proc/self/exe"}, childCase, env);
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::map<std::string, std::string>& env,
                           const std::string& logPath)
    : logPath_(logPath) {
    spawn(command, "", env);
}

void ChildProcess::spawn(std::vector<std::string> command, const std::string& childCase,
                         const std::map<std::string, std::string>& env) {
    // Copies this environment minus the child-case variable and any name `env` sets, so each name
    // appears once: with X=0 here and {"X","1"} in `env`, only X=1 reaches the child.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != kChildCaseVariable && !env.count(name)) variables.push_back(entry);
    }
    if (!childCase.empty()) variables.push_back(std::string(kChildCaseVariable) + "=" + childCase);
    for (const auto& [name, value] : env) variables.push_back(name + "=" + value);

    std::vector<char*> envp;
    // These pointers point into `variables` and `command`, which must outlive posix_spawn;
    // `command` is taken by value so data() gives writable strings.
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Runs after the open above, so standard error shares the log just opened.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The child starts as from a fresh shell, whatever this process ignores or blocks (a run
    // under nohup ignores SIGHUP): its own handling of the termination signals is under test.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // A failed or impossible spawn leaves pid_ at -1, so started() is false.
    if (command.empty() || posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) kill();
}

std::string ChildProcess::output() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ChildProcess::reap(bool block) {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (done != pid_) return false;
    // Only one of these is set: an exit leaves signal_ at 0, a signal leaves exitCode_ at -1.
    if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    pid_ = -1;
    return true;
}

bool ChildProcess::waitUntil(const std::function<bool()>& reached, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!reached()) {
        // On an ended child the condition is checked once more, so output printed just before the
        // end still counts.
        if (reap(false) || std::chrono::steady_clock::now() > deadline) return reached();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a poll of a condition, not a timing
    }
    return true;
}

void ChildProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    reap(true);
}

void ChildProcess::signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

int ChildProcess::waitForEnd(double seconds) {
    // Never true, so this waits only for the end or the bound; with 0 seconds it is one
    // non-blocking reap, after which a running child is killed and SIGKILL is returned.
    waitUntil([] { return false; }, seconds);
    if (pid_ > 0) kill();
    return signal_;
}

}  // namespace resilience
