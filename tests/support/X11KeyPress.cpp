#include "support/X11KeyPress.h"

#include "support/X11TitledWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>

namespace Karnwick::Testing {
namespace {

// The time of the next press: the milliseconds of the process's steady clock, at least 10 after the
// previous release. SDL reads a release followed by a press of the same key less than 2 ms later as the
// key's auto-repeat: it drops the release and marks the press as a repeat, which pages do not take as a
// press. Events sent with the server's CurrentTime (0) all carry the same time, so two presses of one
// key in a row turned into one held key whenever the program read both in one pump.
Time NextPressTime() {
    static Time last = 0;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    const Time time = std::max(static_cast<Time>(now.count()), last + 10);
    last = time + 1;
    return time;
}

// Sends the event to the window as a press, then as a release (the types and masks given); whether both
// were sent.
template <typename XInputEvent>
bool SendPressAndRelease(Display* display, Window window, XInputEvent& event, int pressType, long pressMask,
                         int releaseType, long releaseMask) {
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.time = NextPressTime();
    event.same_screen = True;
    event.type = pressType;
    bool sent = XSendEvent(display, window, True, pressMask, reinterpret_cast<XEvent*>(&event)) != 0;
    // The release 1 ms after the press.
    event.time += 1;
    event.type = releaseType;
    sent = sent && XSendEvent(display, window, True, releaseMask, reinterpret_cast<XEvent*>(&event)) != 0;
    XSync(display, False);
    return sent;
}

} // namespace

Window FindTitledWindow(Display* display, Window window, const std::string& titlePart) {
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
        found = FindTitledWindow(display, children[i], titlePart);
    if (children)
        XFree(children);
    return found;
}

bool PressKeyInWindow(const std::string& displayName, const std::string& titlePart,
                      const std::string& keyName, bool shift) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    const Window window = FindTitledWindow(display, DefaultRootWindow(display), titlePart);
    const KeySym symbol = XStringToKeysym(keyName.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    bool sent = false;
    if (window && code) {
        XKeyEvent key{};
        key.keycode = code;
        key.state = shift ? ShiftMask : 0;
        sent = SendPressAndRelease(display, window, key, KeyPress, KeyPressMask, KeyRelease, KeyReleaseMask);
    }
    XCloseDisplay(display);
    return sent;
}

bool ClickInWindow(const std::string& displayName, const std::string& titlePart) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    const Window window = FindTitledWindow(display, DefaultRootWindow(display), titlePart);
    bool sent = false;
    if (window) {
        XButtonEvent button{};
        Window root = 0, child = 0;
        unsigned int mask = 0;
        XQueryPointer(display, window, &root, &child, &button.x_root, &button.y_root, &button.x, &button.y,
                      &mask);
        button.button = Button1;
        sent = SendPressAndRelease(display, window, button, ButtonPress, ButtonPressMask, ButtonRelease,
                                   ButtonReleaseMask);
    }
    XCloseDisplay(display);
    return sent;
}

std::vector<ReceivedKey> ReceiveKeys(const std::string& displayName, const std::string& title,
                                     std::size_t count, const std::function<void()>& send) {
    std::vector<ReceivedKey> keys;
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return keys;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
    XStoreName(display, window, title.c_str());
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
    XMapWindow(display, window);
    XSync(display, False);
    send();
    XSync(display, False);
    while (keys.size() < count && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress || event.type == KeyRelease)
            keys.push_back(
                {event.type == KeyPress, event.xkey.keycode, static_cast<std::uint64_t>(event.xkey.time)});
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return keys;
}

} // namespace Karnwick::Testing
