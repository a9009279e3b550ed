/*
 * Runs a server program as a child process with its standard input and output on pipes. The
 * constructor starts it and reads its output until a line ends, then takes the port from that
 * text. Stop closes the input, waits for the exit and is also what the destructor calls. A start
 * that fails leaves the port at 0 instead of throwing.
 */
#include "support/RelayProgram.h"

#include "support/ProgramRun.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Karnwick::Testing {

RelayProgram::RelayProgram(const char* binary, const std::vector<std::string>& codes) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    // The argv pointers point into these strings, so the vector must be complete before the first
    // pointer is taken and must not grow afterwards.
    std::vector<std::string> arguments{binary, "0"};
    arguments.insert(arguments.end(), codes.begin(), codes.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0)
            _exit(126);
        ::execv(binary, argv.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    pid_ = pid;
    // The input's write end is already in input_, so Stop still closes it although there is no
    // child to wait for.
    if (pid < 0) {
        ::close(out[0]);
        return;
    }
    // "karnwick_race_relay: listening on 127.0.0.1:<port>" once it listens.
    const std::string listening = "listening on 127.0.0.1:";
    const auto end = std::chrono::steady_clock::now() + StuckProgramWait();
    // The line may arrive in pieces, so reads are gathered until a newline; the 100 ms poll lets
    // the deadline be checked while nothing arrives.
    while (std::chrono::steady_clock::now() < end && output_.find('\n') == std::string::npos) {
        pollfd waiting{out[0], POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        char buffer[128];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        output_.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (const std::size_t at = output_.find(listening); at != std::string::npos) {
        const unsigned long port = std::strtoul(output_.c_str() + at + listening.size(), nullptr, 10);
        if (port > 0 && port <= 65535)
            port_ = static_cast<std::uint16_t>(port);
    }
}

RelayProgram::~RelayProgram() {
    Stop();
}

int RelayProgram::Stop() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    // A second call, such as the destructor's after an explicit Stop, ends here with -1.
    if (pid_ <= 0)
        return -1;
    const int code = WaitOrKill(pid_, StuckProgramWait());
    pid_ = -1;
    port_ = 0;
    return code;
}

} // namespace Karnwick::Testing
