// Bound functions of the window: its buttons, drag and resize, and opening
// web addresses and folders outside the launcher. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jev {

class Host;

void goClose(Host& host);
void goMinimize(Host& host);
// Maximises a restored window and restores a maximised one.
void goMaximize(Host& host);
void goStartDrag(Host& host);
// `edge` is one of the page's hit-test codes 10..17; any other is logged and ignored.
void goStartResize(Host& host, int64_t edge);

// Opens an http:// or https:// address in the desktop's browser. Anything
// else is logged and ignored: the desktop opener would also run local files.
void goOpenURL(const std::string& url);
// Opens a folder (relative paths against the working directory, created when
// missing) in the file manager. A web address goes through goOpenURL's check;
// a path that is not a folder is logged and ignored.
void goOpenFolder(const std::string& path);

// The path the player picks in the system's open dialog for `filterJSON`
// {"label": text, "extensions": ["mrpack", "zip"]} (letters and digits
// only; anything else is dropped), or "" when cancelled. Modal.
std::string goPickFile(Host& host, const std::string& filterJSON);

// Whether goOpenFolder treats `s` as an address rather than a path:
// "http://", "https://" or "ftp://" at its start, case-sensitive.
bool isURL(std::string_view s);

}  // namespace jev
