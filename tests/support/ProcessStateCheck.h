// Fails a test that leaves process-wide state behind (environment variables, the working folder, SDL
// started, the audio stream reader or the audio output running, a stand-in OpenAL dispatch, the log open,
// the menu localisation loaded, another game configured, other video settings, the race content flags
// changed, a race session running), names what it left, and puts the state back so the tests after it
// start clean. The state at each test's start is the baseline: in the GPU entry SDL stays started by the shared
// backend. The test binary installs it in its main function; the other tests can then run in any order.
#pragma once

#include "core/config/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace Karnwick::Testing {

class ProcessStateCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    std::map<std::string, std::string> environment_;
    std::filesystem::path workingFolder_;
    unsigned sdlSubsystems_ = 0;
    int gameIndex_ = 0;
    Engine::Config::VideoSettings video_;
    bool multiplayerMaps_ = false;
    bool chariotRaces_ = false;
};

} // namespace Karnwick::Testing
