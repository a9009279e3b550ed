/*
 * Copies a window's on-screen pixels from the X server into a TestImage. Both public readers
 * obtain a display connection and a window handle, check that the window is viewable, since
 * XGetImage fails on one that is not, and hand over to ReadPixels. The SDL reader borrows SDL's
 * connection and waits; the titled one opens and closes its own. Failures come back as an empty
 * optional with the reason in error.
 */
#include "support/X11WindowPixels.h"

#include "support/X11TitledWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace Karnwick::Testing {
namespace {

// An X error of the read is remembered instead of ending the program (Xlib's default).
int failedRequest = 0;
int RememberError(Display*, XErrorEvent* event) {
    failedRequest = event->error_code;
    return 0;
}

// Scales one colour channel to 0..255. With mask 0xF800 the shift is 11 and the largest value 31,
// so a field of 16 becomes 16 * 255 / 31 = 131. An empty mask returns early because it would make
// the divisor zero.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long most = mask >> shift;
    return static_cast<std::uint32_t>(value * 255 / most);
}

// The window's pixels as 0xFFRRGGBB (XGetImage), or nothing with the reason.
std::optional<TestImage> ReadPixels(Display* display, ::Window handle, const XWindowAttributes& attributes,
                                    std::string& error) {
    failedRequest = 0;
    XErrorHandler previous = XSetErrorHandler(RememberError);
    XImage* image = XGetImage(display, handle, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // Errors arrive asynchronously; the round trip brings them in while RememberError is still
    // installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image || failedRequest != 0) {
        if (image)
            XDestroyImage(image);
        error = "XGetImage failed (X error " + std::to_string(failedRequest) + ")";
        return std::nullopt;
    }
    TestImage out(static_cast<std::uint32_t>(attributes.width),
                  static_cast<std::uint32_t>(attributes.height));
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            out.Plot(x, y,
                     0xFF000000u | Channel(pixel, image->red_mask) << 16 |
                         Channel(pixel, image->green_mask) << 8 | Channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return out;
}

} // namespace

std::optional<TestImage> ReadX11Window(SDL_Window* window, std::string& error) {
    SDL_SysWMinfo info;
    // SDL fills the structure only if the caller states its version first.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        error = "not an X11 window";
        return std::nullopt;
    }
    Display* display = info.info.x11.display;
    const ::Window handle = info.info.x11.window;
    XWindowAttributes attributes{};
    // At most 100 tries 10 ms apart. Pumping events lets SDL process the window's mapping, and the
    // zeroed attributes read as unmapped if no query succeeds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        SDL_PumpEvents();
        XSync(display, False);
        if (XGetWindowAttributes(display, handle, &attributes) && attributes.map_state == IsViewable)
            break;
        SDL_Delay(10);
    }
    if (attributes.map_state != IsViewable) {
        error = "the window is not viewable";
        return std::nullopt;
    }
    return ReadPixels(display, handle, attributes, error);
}

std::optional<TestImage> ReadTitledX11Window(const std::string& displayName, const std::string& titlePart,
                                             std::string& error) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) {
        error = "no X server at " + displayName;
        return std::nullopt;
    }
    std::optional<TestImage> pixels;
    XWindowAttributes attributes{};
    const ::Window handle = FindTitledWindow(display, DefaultRootWindow(display), titlePart);
    if (!handle)
        error = "no window titled \"" + titlePart + "\"";
    else if (!XGetWindowAttributes(display, handle, &attributes) || attributes.map_state != IsViewable)
        error = "the window is not viewable";
    else
        pixels = ReadPixels(display, handle, attributes, error);
    // The image was already copied out of Xlib's memory, so closing the connection leaves it
    // intact.
    XCloseDisplay(display);
    return pixels;
}

} // namespace Karnwick::Testing
