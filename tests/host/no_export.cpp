// A shared library without the plugin entry.
extern "C" __attribute__((visibility("default"))) int NotThePluginEntry() { return 1; }
