// A tiny run-time library for the LoadLibraryA tests: found as "wintestplugin.dll" in the
// program's folder.
extern "C" __attribute__((visibility("default"))) int WinTestPluginAnswer() {
  return 42;
}
