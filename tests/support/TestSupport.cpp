#include "TestSupport.h"

#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"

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
