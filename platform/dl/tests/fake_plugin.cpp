// Exported with C linkage so the loader test finds it by its plain name and checks the fixed
// answer.
extern "C" int FakePluginAnswer() {
    return 42;
}
