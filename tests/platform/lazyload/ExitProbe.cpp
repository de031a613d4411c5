// A library loaded by the program after everything it links: its destructor runs in the exit
// after those of the libraries loaded before it, GLib's among them. It calls what the program set.
extern "C" {
__attribute__((visibility("default"))) void (*vistrel_exit_probe_hook)() = nullptr;
}

namespace {
__attribute__((destructor)) void probeFinished() {
    if (vistrel_exit_probe_hook) vistrel_exit_probe_hook();
}
}  // namespace
