// The reference relay server run as its own process (karnwick_race_relay) on 127.0.0.1 with a free port,
// for program tests in which real programs meet through it. Ended (its input closed, then killed if it
// lingers) when the object goes.
//
//   RelayProgram relay(KARNWICK_RACE_RELAY, {"AB3DE"});   // rooms get AB3DE
//   ASSERT_NE(relay.Port(), 0);
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Karnwick::Testing {

class RelayProgram {
public:
    // Starts the tool with port 0 and the codes, and reads the port it reports (StuckProgramWait at most).
    RelayProgram(const char* binary, const std::vector<std::string>& codes);
    ~RelayProgram();
    RelayProgram(const RelayProgram&) = delete;
    RelayProgram& operator=(const RelayProgram&) = delete;

    // The port it listens on; 0 when it did not start or report one.
    std::uint16_t Port() const { return port_; }
    // What it printed before it reported its port, or did not (for messages).
    const std::string& Output() const { return output_; }
    // Closes its input and waits for it (StuckProgramWait at most, then it is killed): the exit code, -1
    // when killed.
    int Stop();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::uint16_t port_ = 0;
    std::string output_;
};

} // namespace Karnwick::Testing
