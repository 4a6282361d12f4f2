// A tiny run-time library for the LoadLibraryA tests: found as "wintestplugin.dll" in the
// program's folder.
#include <cstdlib>

// Loading runs this, so a test can tell that a library it refused was never loaded at all.
__attribute__((constructor)) static void MarkLoaded() {
  ::setenv("WINTEST_PLUGIN_LOADED", "1", 1);
}

extern "C" __attribute__((visibility("default"))) int WinTestPluginAnswer() {
  return 42;
}
