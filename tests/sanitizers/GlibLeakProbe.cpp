// Loads GLib and makes it drop a block it took while it loaded: GLib's first
// table of quarks is taken by its constructor and, once more quarks than it
// holds exist (as when GStreamer loads its plugins into the process), replaced
// by a bigger one and never freed. With "leak" it also loses a block of its
// own taken through GLib's allocator: the leak our own code could make.
#include <glib.h>

#include <cstring>
#include <string>

namespace {

// Not inlined, so the leak's stack names a function of ours.
__attribute__((noinline)) void* TakeBlockFromGlib() { return g_malloc(4096); }

void OutgrowTheFirstQuarkTable() {
    for (int n = 0; n < 3000; ++n) {
        g_quark_from_string(("lookhaven-probe-" + std::to_string(n)).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    OutgrowTheFirstQuarkTable();
    void* volatile block = TakeBlockFromGlib();
    const bool leak = argc > 1 && std::strcmp(argv[1], "leak") == 0;
    if (!leak) g_free(block);
    block = nullptr;
    return 0;
}
