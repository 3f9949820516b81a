// A DLL that writes debugger output the way the plugin does, for the capture tests.
#include <windows.h>

#include <thread>

extern "C" {

__declspec(dllexport) void QvzProbeWriteA(const char* text) { OutputDebugStringA(text); }

__declspec(dllexport) void QvzProbeWriteW(const wchar_t* text) { OutputDebugStringW(text); }

// Writes `text` from a thread of the DLL's own and waits for it.
__declspec(dllexport) void QvzProbeWriteFromThread(const char* text) {
  std::thread writer([text] { OutputDebugStringA(text); });
  writer.join();
}

}  // extern "C"
