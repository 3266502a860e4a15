// The declared WebView2 interfaces put each method in the vtable slot the
// published interface definition gives it (slots 0-2 are IUnknown's).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ui/host/win/webview2.h"

namespace jev::wv2 {
namespace {

// The vtable slot of a virtual member function (Itanium C++ ABI, which
// mingw-w64's g++ follows: the pointer holds 1 + the slot's byte offset).
template <class F>
size_t slotOf(F member) {
  // Only the first word of the member pointer is copied; for a virtual function it holds 1 + the
  // vtable byte offset, and the this-adjustment word after it is left out.
  uintptr_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  // With 8-byte pointers, slot 3 sits at byte offset 24 and is stored as 25, so (25 - 1) / 8 = 3.
  return (raw - 1) / sizeof(void*);
}

// A method inserted, dropped or reordered ahead of another in a declaration shifts that one's
// slot, so calls through the real runtime's vtable would reach the wrong function; each case
// catches that for one method.
TEST(WebView2Layout, MethodsSitInThePublishedSlots) {
  struct Case {
    const char* name;
    // slot is what the declarations give; published is the number from the published definition,
    // counting IUnknown's three methods first.
    size_t slot, published;
  } cases[] = {
      {"ICoreWebView2Environment::CreateCoreWebView2Controller",
       slotOf(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3},
      {"ICoreWebView2Controller::put_Bounds", slotOf(&ICoreWebView2Controller::put_Bounds), 6},
      {"ICoreWebView2Controller::MoveFocus", slotOf(&ICoreWebView2Controller::MoveFocus), 12},
      {"ICoreWebView2Controller::Close", slotOf(&ICoreWebView2Controller::Close), 24},
      {"ICoreWebView2Controller::get_CoreWebView2", slotOf(&ICoreWebView2Controller::get_CoreWebView2), 25},
      {"ICoreWebView2Settings::put_AreDevToolsEnabled", slotOf(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
      {"ICoreWebView2Settings::put_AreDefaultContextMenusEnabled",
       slotOf(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), 14},
      {"ICoreWebView2::get_Settings", slotOf(&ICoreWebView2::get_Settings), 3},
      {"ICoreWebView2::Navigate", slotOf(&ICoreWebView2::Navigate), 5},
      {"ICoreWebView2::NavigateToString", slotOf(&ICoreWebView2::NavigateToString), 6},
      {"ICoreWebView2::add_NavigationStarting", slotOf(&ICoreWebView2::add_NavigationStarting), 7},
      {"ICoreWebView2::AddScriptToExecuteOnDocumentCreated",
       slotOf(&ICoreWebView2::AddScriptToExecuteOnDocumentCreated), 27},
      {"ICoreWebView2::ExecuteScript", slotOf(&ICoreWebView2::ExecuteScript), 29},
      {"ICoreWebView2::add_WebMessageReceived", slotOf(&ICoreWebView2::add_WebMessageReceived), 34},
      {"ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString",
       slotOf(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5},
      {"ICoreWebView2NavigationStartingEventArgs::get_Uri", slotOf(&ICoreWebView2NavigationStartingEventArgs::get_Uri),
       3},
      {"ICoreWebView2NavigationStartingEventArgs::put_Cancel",
       slotOf(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8},
      {"handler Invoke", slotOf(&ICoreWebView2WebMessageReceivedEventHandler::Invoke), 3},
  };
  // The name in the message tells which method moved when several do.
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.published) << c.name;
}

}  // namespace
}  // namespace jev::wv2
