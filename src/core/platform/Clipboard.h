// The system clipboard's text, for pasting into text fields.
#pragma once

#include <string>

namespace Engine::Platform {

// The clipboard's text as UTF-8; empty when there is none or it cannot be read.
std::string ClipboardText();
// Tests stand in for the clipboard (a double that needs no window system); null restores it.
using ClipboardSource = std::string (*)();
void SetClipboardSourceForTesting(ClipboardSource source);

} // namespace Engine::Platform
