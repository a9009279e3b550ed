// Presses a key in another process's window on an X server, as a person would: finds the top-level
// window whose title contains a text and sends it a key press and release (the program reads them as
// keyboard events).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// display: ":<n>"; keyName: an X key name such as "F12"; with shift the key is pressed with Shift held
// (a capital letter). False when the server, the window or the key cannot be found.
bool PressKeyInWindow(const std::string& display, const std::string& titlePart, const std::string& keyName,
                      bool shift = false);
// Clicks the left mouse button in that window where its pointer is; false as above.
bool ClickInWindow(const std::string& display, const std::string& titlePart);

// A key event as a window on the server received it.
struct ReceivedKey {
    bool press = false;
    unsigned keycode = 0;
    std::uint64_t time = 0; // the server's milliseconds as the event carries them
};

// Opens a window with the title on the display, runs `send` (which presses keys in it) and returns the
// first `count` key events the window received (fewer when the display or the window is unavailable).
std::vector<ReceivedKey> ReceiveKeys(const std::string& display, const std::string& title, std::size_t count,
                                     const std::function<void()>& send);

} // namespace Karnwick::Testing
