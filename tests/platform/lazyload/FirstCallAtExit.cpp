// A program whose worker thread makes its first call into FFmpeg once the exit has run GLib's
// destructor (FFmpeg's decoders bring GLib's type system with them). Loaded then, the libraries
// would start GLib's types a second time and the process would abort. Ends with 0 when the call
// was held back until the end, 3 when the library was loaded.
#include "lazyload/LazyLoader.h"

#include <dlfcn.h>
#include <glib-object.h>

#include <atomic>
#include <cstdio>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

std::atomic<bool> go{false};
std::atomic<bool> loaded{false};

void afterGLibsDestructor() {
    go.store(true);
    while (!loaded.load() && lazyload::callsHeldAtExit() == 0) std::this_thread::yield();
    if (loaded.load()) {
        std::fputs("the worker loaded libavcodec while the process exited\n", stderr);
        std::fflush(stderr);
        _exit(3);
    }
    std::fputs("the worker's first call was held back until the end\n", stderr);
}

}  // namespace

int main() {
    // GLib's types are in use, as the drawing libraries use them.
    if (!g_type_name(G_TYPE_CHAR)) return 1;
    void* probe = dlopen(VISTREL_EXIT_PROBE, RTLD_NOW | RTLD_LOCAL);
    if (!probe) {
        std::fprintf(stderr, "cannot load the probe: %s\n", dlerror());
        return 1;
    }
    auto* hook = static_cast<void (**)()>(dlsym(probe, "vistrel_exit_probe_hook"));
    if (!hook) return 1;
    *hook = afterGLibsDestructor;
    std::thread([] {
        while (!go.load()) std::this_thread::yield();
        avcodec_version();
        loaded.store(true);
    }).detach();
    return 0;
}
