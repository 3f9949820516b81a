// A plugin that registers no class: it says which record version it speaks, and nothing else.
using Resolver = void* (*)(const char*);

extern "C" __attribute__((visibility("default"))) void REALPluginMain(Resolver resolve) {
  if (auto version = reinterpret_cast<void (*)(int)>(resolve("RegisterPluginVersion"))) version(13);
}
