#include "TestSupport.h"

#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vistrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void VirtualTimeTest::SetUp() {
    base::Clock::useVirtual();
    base::RunLoop::resetMain();
    ASSERT_TRUE(base::Sandbox::setUp(home_.path()));
    base::Settings::shared().reload();
}

void VirtualTimeTest::TearDown() {
    base::RunLoop::main().runUntilIdle();
    base::Clock::useReal();
}

}  // namespace testsupport

namespace testsupport {

FullDisk::FullDisk(uint64_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    savedCurrent_ = limit.rlim_cur;
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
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
