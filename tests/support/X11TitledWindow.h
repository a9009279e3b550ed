// The window of an X server whose title holds a text, searched from `window` down, for the helpers that
// drive or read another process's window. Only for sources compiled with the X11 headers.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace Karnwick::Testing {

// The first window (depth first) whose name contains titlePart; 0 when none does.
Window FindTitledWindow(Display* display, Window window, const std::string& titlePart);

} // namespace Karnwick::Testing
