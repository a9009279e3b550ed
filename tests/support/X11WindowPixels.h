// The pixels an X server shows in an SDL window (XGetImage on the window), for tests that check what a
// person would see on a private Xvfb. Waits up to a second for the window to be viewable. Also the window
// of another process, found by its title.
#pragma once

#include "support/TestImage.h"

#include <optional>
#include <string>

struct SDL_Window;

namespace Karnwick::Testing {

// The window's content as 0xFFRRGGBB; nothing when the window is not an X11 window, is not viewable or
// the server refuses the read (error says why).
std::optional<TestImage> ReadX11Window(SDL_Window* window, std::string& error);
// The same for the window whose title holds titlePart on the display (":<n>"), without waiting.
std::optional<TestImage> ReadTitledX11Window(const std::string& display, const std::string& titlePart,
                                             std::string& error);

} // namespace Karnwick::Testing
