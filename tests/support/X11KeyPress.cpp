#include "support/X11KeyPress.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Karnwick::Testing {
namespace {

Window FindTitled(Display* display, Window window, const std::string& titlePart) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool match = std::string(name).find(titlePart) != std::string::npos;
        XFree(name);
        if (match)
            return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = FindTitled(display, children[i], titlePart);
    if (children)
        XFree(children);
    return found;
}

} // namespace

bool PressKeyInWindow(const std::string& displayName, const std::string& titlePart, const std::string& keyName,
                      bool shift) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    const Window window = FindTitled(display, DefaultRootWindow(display), titlePart);
    const KeySym symbol = XStringToKeysym(keyName.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    bool sent = false;
    if (window && code) {
        XKeyEvent key{};
        key.display = display;
        key.window = window;
        key.root = DefaultRootWindow(display);
        key.time = CurrentTime;
        key.same_screen = True;
        key.keycode = code;
        key.state = shift ? ShiftMask : 0;
        key.type = KeyPress;
        sent = XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key)) != 0;
        key.type = KeyRelease;
        sent =
            sent && XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key)) != 0;
        XSync(display, False);
    }
    XCloseDisplay(display);
    return sent;
}

bool ClickInWindow(const std::string& displayName, const std::string& titlePart) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    const Window window = FindTitled(display, DefaultRootWindow(display), titlePart);
    bool sent = false;
    if (window) {
        XButtonEvent button{};
        Window root = 0, child = 0;
        unsigned int mask = 0;
        XQueryPointer(display, window, &root, &child, &button.x_root, &button.y_root, &button.x, &button.y, &mask);
        button.display = display;
        button.window = window;
        button.root = DefaultRootWindow(display);
        button.time = CurrentTime;
        button.same_screen = True;
        button.button = Button1;
        button.type = ButtonPress;
        sent = XSendEvent(display, window, True, ButtonPressMask, reinterpret_cast<XEvent*>(&button)) != 0;
        button.type = ButtonRelease;
        button.state = Button1Mask;
        sent = sent &&
               XSendEvent(display, window, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&button)) != 0;
        XSync(display, False);
    }
    XCloseDisplay(display);
    return sent;
}

} // namespace Karnwick::Testing
