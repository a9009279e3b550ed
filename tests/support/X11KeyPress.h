// Presses a key in another process's window on an X server, as a person would: finds the top-level
// window whose title contains a text and sends it a key press and release (the program reads them as
// keyboard events).
#pragma once

#include <string>

namespace Karnwick::Testing {

// display: ":<n>"; keyName: an X key name such as "F12"; with shift the key is pressed with Shift held
// (a capital letter). False when the server, the window or the key cannot be found.
bool PressKeyInWindow(const std::string& display, const std::string& titlePart, const std::string& keyName,
                      bool shift = false);
// Clicks the left mouse button in that window where its pointer is; false as above.
bool ClickInWindow(const std::string& display, const std::string& titlePart);

} // namespace Karnwick::Testing
