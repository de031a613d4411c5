#pragma once
// Shared fixtures: a throw-away home folder and the virtual clock.

#include "base/Clock.h"
#include "base/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace testsupport {

// An environment variable set (or, given nullopt, removed) while this lives; put back afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) saved_ = old;
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_.c_str(), saved_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// `piece` written `times` times over: the long and deep inputs of the hostile-content cases.
inline std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes `path` one that the calling thread cannot open, as it is for a user without the right to:
// mode 000, and, in a test run as root, the thread's capabilities that let root read anyway are
// set down. Both come back on destruction. Capabilities belong to a thread: work done on another
// thread still reads the file. `denied()` says whether opening it for reading now fails.
class NoAccess {
public:
    explicit NoAccess(std::string path);
    ~NoAccess();
    NoAccess(const NoAccess&) = delete;
    NoAccess& operator=(const NoAccess&) = delete;
    bool denied() const;

private:
    std::string path_;
    unsigned mode_ = 0;
    bool capabilitiesDropped_ = false;
    unsigned savedEffective_[2] = {0, 0};
};

// Whether a shared library whose file name holds `name` is loaded into this process.
bool libraryMapped(const std::string& name);

// A test on the virtual clock with its own home folder; the main run loop starts empty.
class VirtualTimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void advance(double seconds) { base::RunLoop::main().advance(seconds); }
    void runUntilIdle() { base::RunLoop::main().runUntilIdle(); }
    const std::string& home() const { return home_.path(); }

    TempDir home_;
};

// A file-size limit standing in for a full disk, while it lives: writes past `bytes` fail (EFBIG)
// as they would with ENOSPC, in every thread of the process. The limit and the signal it raises
// are put back afterwards.
class FullDisk {
public:
    explicit FullDisk(uint64_t bytes);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    uint64_t savedCurrent_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

}  // namespace testsupport
