/*
 * Opens a frameless Win32 window that hosts a WebView2 browser, and carries calls between the page
 * and the program. openWin32Window finds the runtime's registration and loads the loader DLL.
 * Win32Host::create then registers the class, builds and restyles the window, and pumps messages
 * until the environment and controller callbacks finish. Page messages arrive as JSON through
 * WebMessageReceived, go to the inherited call(), and are settled by script that resolves the
 * page's promise; the injected bridge script is the page's side. Other threads reach the UI thread
 * through dispatch(), which queues a function and posts a private message that windowProc drains.
 */
#include "ui/host/win/win_window.h"

#include <windows.h>
#include <dwmapi.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "core/json.h"
#include "platform/win_text.h"
#include "ui/host/win/file_dialog.h"
#include "ui/host/win/webview2.h"
#include "ui/host/window_size.h"

namespace jev {
namespace {

using namespace wv2;

// Private message posted by dispatch(); windowProc answers it by running the queued functions.
// Values from WM_APP up are left to the application, so it cannot clash with a system message.
constexpr UINT kDispatchMessage = WM_APP + 1;
// The page's background in each theme, as 0x00BBGGRR: #0a0e14 and #eef1f6.
constexpr COLORREF kDarkFrameColour = 0x00140E0A;
constexpr COLORREF kLightFrameColour = 0x00F6F1EE;
constexpr const wchar_t* kClassName = L"JEVLauncherWindow";
constexpr const wchar_t* kRuntimeLink = L"https://developer.microsoft.com/microsoft-edge/webview2/";

// One Invoke-only COM handler around a function; reference counted.
template <class Iface, const IID& Id, class... Args>
class Handler final : public Iface {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  // Answers only IUnknown and the one handler interface; a successful query adds a reference, as
  // COM requires, so the caller owns what it gets.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == Id) {
      *out = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The count starts at 1, so whoever calls new holds the first reference; create() releases that
  // one after handing the handler on, and the object deletes itself when the last holder releases.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::atomic<ULONG> refs_{1};
  std::function<HRESULT(Args...)> fn_;
};

using EnvDone = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, kIID_EnvironmentCompletedHandler,
                        HRESULT, ICoreWebView2Environment*>;
using ControllerDone = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                               kIID_ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler, kIID_WebMessageReceivedEventHandler,
                                ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationStarting = Handler<ICoreWebView2NavigationStartingEventHandler, kIID_NavigationStartingEventHandler,
                                   ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;

std::wstring readRuntimeVersion(HKEY root, const std::wstring& key) {
  wchar_t buf[64];
  DWORD size = sizeof buf;
  if (RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return L"";
  std::wstring v(buf);
  return v == L"0.0.0.0" ? L"" : v;
}

// The page's side of the bridge: window[name](...args) posts {id, name, args}
// and waits for the host to settle promise `id`.
std::string bridgeScript(const std::vector<std::string>& names) {
  // p maps each pending call id to its resolve/reject pair, and n numbers ids from 1. __jevSettle
  // ignores an id it no longer holds, so settling the same call twice does nothing. The arguments
  // are JSON-encoded twice: args is a string inside the posted object, which is what onMessage
  // checks with is_string.
  std::string js =
      "(function(){var p={},n=0;window.__jevSettle=function(id,ok,v){var c=p[id];if(!c)return;delete p[id];"
      "ok?c[0](v):c[1](new Error(v));};"
      "function bind(name){window[name]=function(){var a=Array.prototype.slice.call(arguments),id=++n;"
      "return new Promise(function(res,rej){p[id]=[res,rej];window.chrome.webview.postMessage("
      "JSON.stringify({id:id,name:name,args:JSON.stringify(a)}));});};}";
  // One bind call per bound name; jsonString gives the name as the string argument that bind
  // takes.
  for (const std::string& name : names) js += "bind(" + jsonString(name) + ");";
  return js + "})();";
}

class Win32Host : public Host {
 public:
  explicit Win32Host(WindowServices services) : services_(std::move(services)) {}

  // Until the page has drawn, the window shows its background.
  COLORREF frameColour() const { return services_.lightTheme ? kLightFrameColour : kDarkFrameColour; }
  // Closes the controller before dropping both COM references, then destroys the window. IsWindow
  // skips a window that WM_CLOSE has already destroyed.
  ~Win32Host() override {
    if (controller_) {
      controller_->Close();
      controller_->Release();
    }
    if (webview_) webview_->Release();
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }

  // Returns once the browser is ready or has failed. createEnvironment is the loader's
  // CreateCoreWebView2EnvironmentWithOptions, as found by openWin32Window.
  Status create(const std::string& title, CreateEnvironmentWithOptions createEnvironment) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Host::windowProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = CreateSolidBrush(frameColour());
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);

    // Centred on the primary screen. For example, a 1920×1080 screen gives windowSize 1440×810,
    // and then x = 240 and y = 135.
    WindowSize size = windowSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    int x = (GetSystemMetrics(SM_CXSCREEN) - size.width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - size.height) / 2;
    // this goes in as the creation parameter. windowProc stores it at WM_NCCREATE, so later
    // messages, including WM_SIZE during creation, find the host.
    hwnd_ = CreateWindowExW(0, kClassName, platform::widen(title).c_str(), WS_OVERLAPPEDWINDOW, x, y, size.width,
                            size.height, nullptr, nullptr, inst, this);
    if (!hwnd_) return Error("CreateWindowEx: " + platform::systemErrorText(GetLastError()));
    // Restyled before it is shown, so the window never appears with a caption.
    makeFrameless();
    ShowWindow(hwnd_, SW_SHOW);

    // The environment and the controller arrive through callbacks on this
    // thread's message loop.
    HRESULT result = E_PENDING;
    // While result holds E_PENDING, no callback has decided yet. Each handler replaces it with a
    // failure or, for the controller, its final code, and the loop below pumps messages until that
    // happens. Both lambdas capture this frame's locals by reference.
    auto* controllerDone = new ControllerDone([&](HRESULT hr, ICoreWebView2Controller* c) {
      result = hr;
      if (SUCCEEDED(hr) && c) {
        controller_ = c;
        controller_->AddRef();
      }
      return S_OK;
    });
    // With a ready environment, this asks for the controller on this window and passes
    // controllerDone. If that request fails at once, the wait ends with its code. A null env with
    // a success code is reported as E_FAIL.
    auto* envDone = new EnvDone([&](HRESULT hr, ICoreWebView2Environment* env) {
      if (FAILED(hr) || !env) {
        result = FAILED(hr) ? hr : E_FAIL;
        return S_OK;
      }
      HRESULT started = env->CreateCoreWebView2Controller(hwnd_, controllerDone);
      if (FAILED(started)) result = started;
      return S_OK;
    });
    std::wstring storage = platform::widen(services_.storageDir);
    // An empty storageDir passes null, so the engine chooses its own folder. If the call fails
    // outright, the wait ends at once.
    HRESULT hr = createEnvironment(nullptr, storage.empty() ? nullptr : storage.c_str(), nullptr, envDone);
    if (FAILED(hr)) result = hr;
    MSG msg;
    // GetMessageW returning 0 (WM_QUIT) or -1 also ends the wait. result is then still E_PENDING,
    // which is a failure code, so the check below reports it.
    while (result == E_PENDING && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // These release the references that new gave this function, after the wait has finished.
    envDone->Release();
    controllerDone->Release();
    if (FAILED(result) || !controller_)
      return Error(strfmt("WebView2 无法启动 (0x%08lx)", static_cast<unsigned long>(result)));

    controller_->get_CoreWebView2(&webview_);
    ICoreWebView2Settings* settings = nullptr;
    // Dev tools and the default right-click menu are turned off before any page loads.
    if (SUCCEEDED(webview_->get_Settings(&settings)) && settings) {
      settings->put_AreDevToolsEnabled(FALSE);
      settings->put_AreDefaultContextMenusEnabled(FALSE);
      settings->Release();
    }
    // Both registrations write into this one token, and nothing here uses it to remove them.
    EventRegistrationToken token{};
    // Only string messages are taken, and the bridge posts the output of JSON.stringify. The text
    // is allocated by WebView2 and freed here with CoTaskMemFree once it has been narrowed.
    auto* received = new MessageReceived([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
      LPWSTR text = nullptr;
      if (SUCCEEDED(args->TryGetWebMessageAsString(&text)) && text) {
        onMessage(platform::narrow(text));
        CoTaskMemFree(text);
      }
      return S_OK;
    });
    webview_->add_WebMessageReceived(received, &token);
    received->Release();
    // Links out of the page open in the user's browser, never in the window.
    auto* starting = new NavigationStarting([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
      LPWSTR uri = nullptr;
      if (SUCCEEDED(args->get_Uri(&uri)) && uri) {
        std::string u = platform::narrow(uri);
        CoTaskMemFree(uri);
        // file:, about: and data: addresses stay in the window. Every other scheme, http and https
        // included, is cancelled and handed to openExternal when one is set; with no openExternal
        // it is simply cancelled.
        if (!startsWith(u, "file:") && !startsWith(u, "about:") && !startsWith(u, "data:")) {
          args->put_Cancel(TRUE);
          if (services_.openExternal) services_.openExternal(u);
        }
      }
      return S_OK;
    });
    webview_->add_NavigationStarting(starting, &token);
    starting->Release();
    // Sizes the browser to the client area now; later sizes come from WM_SIZE.
    fitBrowser();
    controller_->MoveFocus(0);  // COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
    return {};
  }

  void* windowHandle() override { return hwnd_; }
  // These three assume create has succeeded, so that webview_ is set. evaluate passes a null
  // handler, so the script's result is never awaited.
  void navigate(const std::string& url) override { webview_->Navigate(platform::widen(url).c_str()); }
  void loadHTML(const std::string& html) override { webview_->NavigateToString(platform::widen(html).c_str()); }
  void evaluate(const std::string& js) override { webview_->ExecuteScript(platform::widen(js).c_str(), nullptr); }

  // Can be called from any thread. The function is queued under queueMu_, and the posted message
  // makes the UI thread run it through runQueued. One drain may run several posts' functions, and
  // a later message then finds the queue empty.
  void dispatch(std::function<void()> fn) override {
    {
      std::lock_guard lock(queueMu_);
      queue_.push_back(std::move(fn));
    }
    PostMessageW(hwnd_, kDispatchMessage, 0, 0);
  }

  // Pumps messages until WM_QUIT, which windowProc posts on WM_DESTROY.
  void run() override {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // Sent rather than posted, so the close is handled before close() returns. DefWindowProc
  // destroys the window on WM_CLOSE, and its WM_DESTROY ends run().
  void close() override { SendMessageW(hwnd_, WM_CLOSE, 0, 0); }
  void minimize() override { ShowWindow(hwnd_, SW_MINIMIZE); }
  void toggleMaximize() override { ShowWindow(hwnd_, IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE); }
  // Releasing the page's mouse capture and faking a left press on the caption hands the drag to
  // the system's move loop, as if the missing title bar had been grabbed.
  void startDrag() override {
    ReleaseCapture();
    SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  }
  // edge is the hit-test code that the page's resize zone sends (HTLEFT 10 to HTBOTTOMRIGHT 17);
  // the system then runs its sizing loop for that edge.
  void startResize(int edge) override {
    ReleaseCapture();
    SendMessageW(hwnd_, WM_NCLBUTTONDOWN, static_cast<WPARAM>(edge), 0);
  }
  std::string pickFile(const std::string& label, const std::vector<std::string>& patterns) override {
    return runOpenDialog(hwnd_, label, patterns);
  }

 protected:
  // Adds the bridge for documents created from now on. Each call adds another script, so a later
  // page load runs each of them. Before create has set webview_, the call does nothing.
  void namesChanged(const std::vector<std::string>& names) override {
    if (webview_) webview_->AddScriptToExecuteOnDocumentCreated(platform::widen(bridgeScript(names)).c_str(), nullptr);
  }

 private:
  // Caption gone, thick frame kept (still resizable), frame colour from the
  // page, and a frame recomputation now and once more after 200 ms.
  void makeFrameless() {
    LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
    style = (style & ~WS_CAPTION) | 0x160B0000;
    SetWindowLongW(hwnd_, GWL_STYLE, style);
    LONG ex = GetWindowLongW(hwnd_, GWL_EXSTYLE);
    SetWindowLongW(hwnd_, GWL_EXSTYLE, ex & ~0x00000301);
    constexpr UINT kFrameChanged = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED;
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, and there windowProc gives the
    // whole window to the client area.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, kFrameChanged);
    COLORREF colour = frameColour();
    // The DWM border and caption take the page's background colour, so any visible edge matches
    // the page.
    DwmSetWindowAttribute(hwnd_, 34 /* DWMWA_BORDER_COLOR */, &colour, sizeof colour);
    DwmSetWindowAttribute(hwnd_, 35 /* DWMWA_CAPTION_COLOR */, &colour, sizeof colour);
    HWND hwnd = hwnd_;
    // A detached thread repeats the frame recomputation 200 ms later. It copies the handle, not
    // this.
    std::thread([hwnd] {
      Sleep(200);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameChanged);
    }).detach();
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, kFrameChanged);
  }

  // Does nothing until the controller exists, which covers WM_SIZE arriving during window
  // creation.
  void fitBrowser() {
    if (!controller_) return;
    RECT r;
    GetClientRect(hwnd_, &r);
    controller_->put_Bounds(r);
  }

  // {"id":n,"name":"...","args":"[...]"} from the page: one bound call, then
  // its promise settled.
  void onMessage(const std::string& text) {
    // With no callback and exceptions off, parse returns a discarded value on bad JSON. That value
    // is not an object, so malformed text is dropped.
    nlohmann::json m = nlohmann::json::parse(text, nullptr, false);
    if (!m.is_object()) return;
    // A message that lacks id, name or args, or has one of the wrong type, is ignored, and its
    // promise never settles.
    if (!m.contains("id") || !m["id"].is_number_integer() || !m.contains("name") || !m["name"].is_string() ||
        !m.contains("args") || !m["args"].is_string())
      return;
    long long id = static_cast<long long>(m["id"].get<int64_t>());
    // Settled now, or later from background work through dispatch().
    call(m["name"].get<std::string>(), m["args"].get<std::string>(), [this, id](CallReply reply) {
      evaluate(strfmt("window.__jevSettle(%lld,%s,%s)", id, reply.rejected ? "false" : "true",
                      reply.rejected ? jsonString(reply.text).c_str() : reply.text.c_str()));
    });
  }

  // Swaps the queue out under the lock and runs the functions outside it. A function can therefore
  // call dispatch again without blocking on queueMu_, and what it queues runs in the next batch.
  void runQueued() {
    std::deque<std::function<void()>> ready;
    {
      std::lock_guard lock(queueMu_);
      ready.swap(queue_);
    }
    for (auto& fn : ready) fn();
  }

  // The pointer is stored at WM_NCCREATE, so any message that arrives before it sees self as null;
  // every case that uses self checks it first.
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
      case WM_NCCALCSIZE:
        if (wp) return 0;  // the client area covers the whole window: no frame is drawn
        break;
      case WM_SIZE:
        if (self) self->fitBrowser();
        break;
      // Handled here and returns 0, so DefWindowProcW never sees the private message.
      case kDispatchMessage:
        if (self) self->runQueued();
        return 0;
      // Ends the message loop of run() and, during create, of the wait for the browser.
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  WindowServices services_;
  HWND hwnd_ = nullptr;
  // controller_ and webview_ each hold one COM reference, which the destructor releases.
  ICoreWebView2Controller* controller_ = nullptr;
  ICoreWebView2* webview_ = nullptr;
  // queueMu_ guards only queue_, which dispatch fills from any thread and runQueued empties on the
  // UI thread.
  std::mutex queueMu_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace

// Tries the 32-bit view of the machine key, then the machine key, then the per-user key, and
// returns the first non-empty version.
std::wstring webView2RuntimeVersion() {
  std::wstring key = kRuntimeClientKey;
  for (auto [root, prefix] :
       {std::pair{HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\"}, std::pair{HKEY_LOCAL_MACHINE, L"SOFTWARE\\"},
        std::pair{HKEY_CURRENT_USER, L"Software\\"}}) {
    std::wstring v = readRuntimeVersion(root, prefix + key);
    if (!v.empty()) return v;
  }
  return L"";
}

void showRuntimeMissing() {
  std::wstring text = L"未检测到 WebView2 运行时。\n\n请前往 ";
  text += kRuntimeLink;
  text += L" 下载安装后重试。";
  MessageBoxW(nullptr, text.c_str(), L"JEV Launcher", MB_ICONWARNING | MB_OK);
}

Result<std::unique_ptr<Host>> openWin32Window(const std::string& title, WindowServices services) {
  // COM is initialised as a single-threaded apartment on the calling thread, which must then also
  // run the window.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // The runtime, found through its registration, and the loader shipped beside the program.
  HMODULE loader = webView2RuntimeVersion().empty() ? nullptr : LoadLibraryW(L"WebView2Loader.dll");
  auto create = loader ? reinterpret_cast<CreateEnvironmentWithOptions>(reinterpret_cast<void*>(
                             GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")))
                       : nullptr;
  if (!create) {
    showRuntimeMissing();
    return Error("未检测到 WebView2 运行时");
  }
  auto host = std::make_unique<Win32Host>(std::move(services));
  // A failed create also shows the missing-runtime box, whatever HRESULT caused the failure.
  if (Status st = host->create(title, create); !st) {
    showRuntimeMissing();
    return st.error();
  }
  return std::unique_ptr<Host>(std::move(host));
}

}  // namespace jev
