/*
 * Isolates a network test in two halves. The parent starts the test again in a child process with
 * a marker in its environment and judges it by its output and exit code; the child moves itself
 * into new user and network namespaces. A refusal is passed back as text in the child's output,
 * which the parent turns into a skip.
 */
#include "support/OwnNetwork.h"

#include "support/ChildTestRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Karnwick::Testing {

namespace {

// The flush makes the kernel's answer to the write show in the stream's state before it is
// returned.
bool WriteProcFile(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

} // namespace

// Must be called while the process has a single thread, because unsharing the user namespace fails
// otherwise.
bool EnterOwnNetwork(std::string& why) {
    // The ids are read before the unshare, since afterwards they show as the overflow id until the
    // maps are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        why = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    // The user and group keep their ids inside, so that files the process and its children write (the
    // programs' logs and settings, an X server's lock) belong to them as outside.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        why = std::string("mapping the user's ids: ") + std::strerror(errno);
        return false;
    }
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that IFF_UP is added to them instead of replacing them.
    const bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &request) == 0);
    // The message is built before the socket is closed, as close may change errno.
    if (!up)
        why = std::string("bringing lo up: ") + std::strerror(errno);
    if (control >= 0)
        ::close(control);
    return up;
}

void RunTestInOwnNetwork(const std::string& test, const char* marker, std::chrono::milliseconds limit) {
    TempFolder folder(false);
    const std::filesystem::path output = folder / "child.txt";
    const int code = RunTestInChild(test, {std::string(marker) + "=1"}, output, limit);
    std::ifstream file(output);
    std::stringstream text;
    text << file.rdbuf();
    // The refusal is looked for before the exit code is judged, and the skip returns from here.
    // Its reason runs to the end of that line, or to the end of the output if no newline follows.
    if (const std::size_t at = text.str().find(OwnNetworkRefused); at != std::string::npos)
        GTEST_SKIP() << text.str().substr(at, text.str().find('\n', at) - at);
    EXPECT_EQ(code, 0) << text.str();
}

} // namespace Karnwick::Testing
