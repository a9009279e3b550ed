// The program started in-process in a fresh race folder (support/RaceFolder.h) with SDL's dummy video
// driver, as the race folder's start-up and solo race tests run it: the shell's state fresh before and
// after, the race content put back, and the teardown of every start-up that was tried.
#pragma once

#include "app/SpineTestSupport.h"
#include "app/Startup.h"
#include "support/GameConfigScope.h"
#include "support/LogLines.h"
#include "support/RaceFolder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace Karnwick::Testing {

class RaceFolderProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ResetShell(); }
    void TearDown() override {
        if (up)
            Engine::Core::Teardown();
    }

    // Writes the race folder and starts the program there; the log when the start-up fails (a failed
    // start-up is taken down too).
    ::testing::AssertionResult StartUp() {
        WriteRaceFolder(folder.Path());
        up = true;
        if (Engine::Core::Startup(1, argv))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << ReadLog(folder.Path());
    }

    // The log without the lines of the dummy driver's missing Vulkan (Direct3D 9 runs after them).
    std::string LogAfterVulkanFallback() const {
        std::string log = ReadLog(folder.Path());
        RemoveLogLines(
            log, "[error] renderer: switch failed: Vulkan initialization failed; returning to Direct3D 9");
        RemoveLogLines(log, "[error] Vulkan: ");
        return log;
    }

    GameConfigScope gameConfig;
    RaceContentScope raceContent;
    ShellState shell;
    ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    TempFolder folder;
    char program[9] = "karnwick";
    char* argv[2] = {program, nullptr};
    bool up = false;
};

} // namespace Karnwick::Testing
