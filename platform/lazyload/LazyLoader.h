#pragma once
// Loads a set of shared libraries on demand, one at a time, for the stubs that stand in for
// their functions: a stub's first call asks for its function here, which loads the library that
// defines it (once, whichever thread asks first) and looks the function up. A library or a
// function that cannot be found ends the process, as the dynamic linker would have at the start.
// A set is made once and never destroyed: stubs are called until the process has gone.
//
// No library is loaded once the process has begun to exit. The exit runs the libraries'
// destructors, and the dynamic linker then takes a library whose destructors ran for one never
// started: a library loaded after that would start again the libraries it shares with the program
// (GLib's type system, registered twice, ends the process). A thread other than the exiting one
// whose first call into a library comes that late waits for the end instead; the exiting thread
// still loads (its exit handlers run before any library's destructor).

#include <cstddef>
#include <mutex>
#include <vector>

namespace lazyload {

struct Symbol {
    const char* name;
    unsigned library;  // an index into the set's libraries
};

// dlopen under that rule: from a thread other than the exiting one, once the exit began, it
// never returns.
void* openLibrary(const char* name, int flags);

// Calls held back because they came after the exit began; for the check of that rule.
size_t callsHeldAtExit();

class LibrarySet {
public:
    // `libraries`: the sonames; `symbols`: every function the stubs stand in for.
    LibrarySet(const char* const* libraries, size_t libraryCount, const Symbol* symbols, size_t symbolCount);
    // The function behind stub `index`, written into `slot` too, so the stub's later calls jump
    // straight to it.
    void* resolve(size_t index, void** slot);

private:
    void* library(unsigned index);

    const char* const* libraries_;
    size_t libraryCount_;
    const Symbol* symbols_;
    size_t symbolCount_;
    std::mutex loading_;
    std::vector<void*> handles_;  // by library index, once loaded
};

}  // namespace lazyload
