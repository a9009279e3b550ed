// karnwick_race_relay <port> <code> [<code> ...]: runs the reference relay server on 127.0.0.1 until its
// standard input closes or it is interrupted. Rooms get the given invite codes in turn (five letters or
// digits each), so nothing it prints is a secret of its own making. Port 0 takes a free one.
#include "multiplayer/net/ProtocolStrings.h"
#include "support/RaceRelay.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int) {
    interrupted = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: karnwick_race_relay <port> <code> [<code> ...]\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long port = std::strtoul(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || port > 65535) {
        std::fprintf(stderr, "karnwick_race_relay: invalid port '%s'\n", argv[1]);
        return 2;
    }
    std::vector<std::string> codes;
    for (int index = 2; index < argc; ++index) {
        const auto code = Engine::Multiplayer::NormalizeInviteCode(argv[index]);
        if (!code) {
            std::fprintf(stderr, "karnwick_race_relay: an invite code is five letters or digits\n");
            return 2;
        }
        codes.push_back(*code);
    }
    std::size_t next = 0;
    Karnwick::Testing::RaceRelay relay([&] { return codes[next++ % codes.size()]; },
                                       static_cast<std::uint16_t>(port));
    if (!relay.Listening()) {
        std::fprintf(stderr, "karnwick_race_relay: cannot listen on 127.0.0.1:%lu\n", port);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("karnwick_race_relay: listening on 127.0.0.1:%u\n", relay.Port());
    std::fflush(stdout);
    while (!interrupted) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 200) > 0) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    return 0;
}
