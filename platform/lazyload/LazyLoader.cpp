#include "lazyload/LazyLoader.h"

#include <dlfcn.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace lazyload {

namespace {

std::atomic<bool> exiting{false};
std::atomic<std::thread::id> exitingThread{};
std::atomic<size_t> heldAtExit{0};

void exitBegins() {
    exitingThread.store(std::this_thread::get_id());
    exiting.store(true);
}

// Registered while the program starts, after the dynamic linker's own exit handler: it runs
// before any library's destructor.
const bool watchingExit = [] { return std::atexit(exitBegins) == 0; }();

bool tooLate() {
    (void)watchingExit;
    return exiting.load() && exitingThread.load() != std::this_thread::get_id();
}

[[noreturn]] void waitForTheEnd() {
    heldAtExit.fetch_add(1);
    for (;;) pause();
}

[[noreturn]] void fail(const char* what, const char* name) {
    const char* why = dlerror();
    std::fprintf(stderr, "cannot load %s %s: %s\n", what, name, why ? why : "not found");
    std::abort();
}

}  // namespace

void* openLibrary(const char* name, int flags) {
    if (tooLate()) waitForTheEnd();
    return dlopen(name, flags);
}

size_t callsHeldAtExit() { return heldAtExit.load(); }

LibrarySet::LibrarySet(const char* const* libraries, size_t libraryCount, const Symbol* symbols, size_t symbolCount)
    : libraries_(libraries),
      libraryCount_(libraryCount),
      symbols_(symbols),
      symbolCount_(symbolCount),
      handles_(libraryCount, nullptr) {}

void* LibrarySet::library(unsigned index) {
    if (index >= libraryCount_) std::abort();
    std::unique_lock lock(loading_);
    if (!handles_[index]) {
        if (tooLate()) {
            // Not holding the lock: the exiting thread may still load.
            lock.unlock();
            waitForTheEnd();
        }
        // Loaded for good: its functions stay in the stubs' slots. Local, so the stubs keep the
        // names in the program and the libraries bind among themselves.
        handles_[index] = dlopen(libraries_[index], RTLD_LAZY | RTLD_LOCAL);
        if (!handles_[index]) fail("library", libraries_[index]);
    }
    return handles_[index];
}

void* LibrarySet::resolve(size_t index, void** slot) {
    if (index >= symbolCount_) std::abort();
    const Symbol& symbol = symbols_[index];
    void* function = dlsym(library(symbol.library), symbol.name);
    if (!function) fail("function", symbol.name);
    // Two threads may both get here for one stub: they write the same address.
    __atomic_store_n(slot, function, __ATOMIC_RELEASE);
    return function;
}

}  // namespace lazyload
