// A WebView2Loader.dll whose runtime cannot start: the answer the real loader
// gives when the registered runtime's files are gone. With it beside the
// program (and a runtime version registered) the launcher takes the path
// where its window already exists when the browser fails to start.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, void*, void*) {
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}
