// The test binary's entry point: Google Test with the check that no test leaves process-wide state
// behind. A shuffled run names its seed, so that a failing order can be run again. The tests run with the
// runtime hooks the program installs at start-up.
#include "app/LeakCheckExceptions.h"
#include "app/ServiceHooks.h"
#include "support/GpuEnvironment.h"
#include "support/OpenAlEnvironment.h"
#include "support/ProcessStateCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Engine::Core::InstallRuntimeHooks();
    if (GTEST_FLAG_GET(shuffle)) {
        if (GTEST_FLAG_GET(random_seed) == 0) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
            GTEST_FLAG_SET(random_seed, static_cast<std::int32_t>(millis % 99999 + 1));
        }
        // A shard of a ctest run needs its shard variables as well to run the same tests.
        const char* shards = std::getenv("GTEST_TOTAL_SHARDS");
        const char* shard = std::getenv("GTEST_SHARD_INDEX");
        std::string prefix;
        if (shards && shard && std::string(shards) != "1")
            prefix = std::string("GTEST_TOTAL_SHARDS=") + shards + " GTEST_SHARD_INDEX=" + shard + " ";
        std::printf("Shuffled; this order again: %skarnwick_tests --gtest_shuffle --gtest_random_seed=%d\n",
                    prefix.c_str(), static_cast<int>(GTEST_FLAG_GET(random_seed)));
        std::fflush(stdout);
    }
    const Karnwick::Testing::OpenAlEnvironment openAl;
    ::testing::UnitTest::GetInstance()->listeners().Append(new Karnwick::Testing::ProcessStateCheck);
    Karnwick::Testing::GpuEnvironment::InstallIfRequested();
    return RUN_ALL_TESTS();
}
