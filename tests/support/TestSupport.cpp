/*
 * Implements the shared test fixtures: a temporary folder, a scope that makes a file unreadable
 * even to a root thread, a scope that caps file size to imitate a full disk, a check of this
 * process's memory maps, and the virtual-clock test base. Each scope object saves in its
 * constructor what it changes and puts it back in its destructor.
 */
#include "TestSupport.h"

#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cerrno>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp fills in the trailing XXXXXX in place, which is why the pattern is a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vistrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing inside a destructor.
    std::filesystem::remove_all(path_, ec);
}

namespace {

// Gets or sets the calling thread's capabilities through the raw syscalls. The version 3 header
// uses two 32-bit words, with capabilities 0 to 31 in data[0], and pid 0 means the caller.
bool capabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

NoAccess::NoAccess(std::string path) : path_(std::move(path)) {
    struct stat st {};
    // The old permission bits are kept for the destructor. If lstat fails, mode_ stays 0 and the
    // file is left at mode 000.
    if (::lstat(path_.c_str(), &st) == 0) mode_ = st.st_mode & 07777;
    ::chmod(path_.c_str(), 0);
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false)) return;
    savedEffective_[0] = data[0].effective;
    savedEffective_[1] = data[1].effective;
    // These two capabilities let a root thread read in spite of mode 000. Both numbers are below
    // 32, so only data[0] holds them.
    const unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    // A thread holding neither, as for an ordinary user, needs no change, and capabilitiesDropped_
    // stays false.
    if (!(data[0].effective & overrides)) return;
    data[0].effective &= ~overrides;
    capabilitiesDropped_ = capabilities(data, true);
}

NoAccess::~NoAccess() {
    if (capabilitiesDropped_) {
        __user_cap_data_struct data[2]{};
        // The sets are read again first, so the permitted and inheritable sets are written back as
        // they are now, and only the effective words are restored.
        if (capabilities(data, false)) {
            data[0].effective = savedEffective_[0];
            data[1].effective = savedEffective_[1];
            capabilities(data, true);
        }
    }
    ::chmod(path_.c_str(), mode_);
}

bool NoAccess::denied() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    // Only EACCES counts as denied. A missing file or any other error gives false.
    return fd < 0 && errno == EACCES;
}

void VirtualTimeTest::SetUp() {
    base::Clock::useVirtual();
    base::RunLoop::resetMain();
    // ASSERT_TRUE returns from SetUp on failure, so settings are reloaded only after the sandbox
    // is set up on this test's home folder.
    ASSERT_TRUE(base::Sandbox::setUp(home_.path()));
    base::Settings::shared().reload();
}

void VirtualTimeTest::TearDown() {
    // Pending tasks run while the virtual clock is still active, before the real clock comes back.
    base::RunLoop::main().runUntilIdle();
    base::Clock::useReal();
}

}  // namespace testsupport

namespace testsupport {

bool libraryMapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

FullDisk::FullDisk(uint64_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    savedCurrent_ = limit.rlim_cur;
    // SIGXFSZ would otherwise end the process at the first write past the limit. While it is
    // ignored, the write fails with EFBIG instead.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered and the hard limit stays, so the destructor can raise the
    // soft limit back without privilege.
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FullDisk::~FullDisk() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(savedCurrent_);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace testsupport
