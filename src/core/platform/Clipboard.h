// The system clipboard's text, for pasting into text fields.
#pragma once

#include <string>

namespace Engine::Platform {

// The clipboard's text as UTF-8; empty when there is none or it cannot be read.
std::string ClipboardText();
// Puts the UTF-8 text on the clipboard; false when the clipboard refuses it.
bool SetClipboardText(const std::string& text);
// Tests stand in for the clipboard (a double that needs no window system); null restores it.
using ClipboardSource = std::string (*)();
void SetClipboardSourceForTesting(ClipboardSource source);
// Tests record what is copied (a null sink restores the system's); returns the previous sink.
using ClipboardSink = bool (*)(const std::string& text);
ClipboardSink SetClipboardSinkForTesting(ClipboardSink sink);

} // namespace Engine::Platform
