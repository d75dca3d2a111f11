// Preloaded (LD_PRELOAD) into a program under test or measurement: it stands in for the C library's
// mallopt, so every change a program makes to the heap's settings is written as a line
// "mallopt <parameter> <value>" to the file named by HEAP_SETTINGS_LOG (when set) and has no effect: the
// heap keeps the C library's defaults. On loading it writes "loaded", so that a run can tell it was there.
#include <cstdio>
#include <cstdlib>

namespace {

void Record(const char* format, int a, int b) {
    const char* path = std::getenv("HEAP_SETTINGS_LOG");
    if (path == nullptr || *path == '\0') return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, format, a, b);
        std::fclose(log);
    }
}

__attribute__((constructor)) void Loaded() {
    Record("loaded\n", 0, 0);
}

}  // namespace

extern "C" int mallopt(int parameter, int value) noexcept {
    Record("mallopt %d %d\n", parameter, value);
    return 1;
}
