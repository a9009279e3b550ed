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

bool EnterOwnNetwork(std::string& why) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        why = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &request) == 0);
    if (!up)
        why = std::string("bringing lo up: ") + std::strerror(errno);
    if (control >= 0)
        ::close(control);
    return up;
}

void RunTestInOwnNetwork(const std::string& test, const char* marker) {
    TempFolder folder(false);
    const std::filesystem::path output = folder / "child.txt";
    const int code = RunTestInChild(test, {std::string(marker) + "=1"}, output);
    std::ifstream file(output);
    std::stringstream text;
    text << file.rdbuf();
    if (const std::size_t at = text.str().find(OwnNetworkRefused); at != std::string::npos)
        GTEST_SKIP() << text.str().substr(at, text.str().find('\n', at) - at);
    EXPECT_EQ(code, 0) << text.str();
}

} // namespace Karnwick::Testing
