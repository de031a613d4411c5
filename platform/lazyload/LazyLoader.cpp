#include "lazyload/LazyLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace lazyload {

namespace {

[[noreturn]] void fail(const char* what, const char* name) {
    const char* why = dlerror();
    std::fprintf(stderr, "cannot load %s %s: %s\n", what, name, why ? why : "not found");
    std::abort();
}

}  // namespace

LibrarySet::LibrarySet(const char* const* libraries, size_t libraryCount, const Symbol* symbols, size_t symbolCount)
    : libraries_(libraries),
      libraryCount_(libraryCount),
      symbols_(symbols),
      symbolCount_(symbolCount),
      handles_(libraryCount, nullptr) {}

void* LibrarySet::library(unsigned index) {
    if (index >= libraryCount_) std::abort();
    std::lock_guard lock(loading_);
    if (!handles_[index]) {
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
