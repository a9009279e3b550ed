// A private X server for tests that need a real window system: Xvfb on a free display number, stopped
// when the guard goes. Tests skip themselves when Xvfb is not installed.
#pragma once

#include <string>
#include <sys/types.h>

namespace Karnwick::Testing {

class XvfbServer {
public:
    // Screen size in pixels, e.g. "1280x1024x24".
    explicit XvfbServer(const std::string& screen = "1280x1024x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Available(); // Xvfb is on PATH
    bool Running() const { return pid_ > 0 && !display_.empty(); }
    // ":<n>", empty when the server did not start.
    const std::string& Display() const { return display_; }
    // The server's process, -1 when it did not start.
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace Karnwick::Testing
