// The test binary's entry point: Google Test with the check that no test leaves process-wide state
// behind.
#include "support/ProcessStateCheck.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Karnwick::Testing::ProcessStateCheck);
    return RUN_ALL_TESTS();
}
