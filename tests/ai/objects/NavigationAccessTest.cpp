// The script machine's services for the navigation natives' array arguments: a script hands a local
// array and an instance variable array to a native that reads them with ReadArrayArgument.
#include "ai/ScriptObjectsFixture.h"

#include "ai/objects/NavigationAccess.h"
#include "navigation/ArrayArgument.h"
#include "navigation/ScriptMachineAccess.h"

namespace {

namespace AI = Engine::AI;
namespace Nav = Engine::Navigation;
using Karnwick::Testing::LibrarySlotHandler;
using Karnwick::Testing::VariableSetWriter;

// Runs small scripts that push an array argument and then call library slot 4096, bound here to
// ReadsArray. That handler receives only the node pointer, so the test sets the wanted kind in
// readKind beforehand and finds the result in readArray afterwards. readArray is cleared before
// each run so that an earlier result cannot pass for a new one.
Nav::ArrayArgument readArray;
int readKind = 0;
AI::Node* ReadsArray(AI::Node* node) {
    readArray = Nav::ReadArrayArgument(Engine::Resource::GameResourceLoader::Instance(), readKind, node);
    return node + 1;
}

class NavigationAccessTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        // Saved before InstallNavigationAccess replaces the services; in the other order TearDown
        // would put the replacement back.
        saved = Nav::ScriptMachine::InstalledServices();
        AI::InstallNavigationAccess();
    }
    void TearDown() override {
        Nav::ScriptMachine::InstalledServices() = saved;
        ScriptObjectsTest::TearDown();
    }
    Nav::ScriptMachine::Services saved;
};

TEST_F(NavigationAccessTest, ANativeReadsTheScriptsLocalAndInstanceArrays) {
    const LibrarySlotHandler native(4096, ReadsArray);
    AI::Instance& instance = Script(VariableSetWriter().Int(0xA0, 9).IntArray(0xA1, {1, 2, 3, 4, 5}));
    // A second writer yields the array's offset, so it must list the same variables in the same
    // order as the instance's.
    const std::uint32_t array =
        VariableSetWriter().Int(0xA0, 9).IntArray(0xA1, {1, 2, 3, 4, 5}).OffsetOf(0xA1);

    readKind = 0;
    readArray = {};
    Run(Prepared("int 0\n var1 int " + std::to_string(array) + "\n lib 4096"), &instance);
    // The elements begin four bytes into the array, and the native gets a pointer into the live
    // variables, not a copy.
    EXPECT_EQ(readArray.data, static_cast<void*>(instance.liveVariables.data() + array + 4));
    EXPECT_EQ(readArray.count, 5);
    EXPECT_EQ(Values(), 0) << "the argument was taken";

    readArray = {};
    Run(Prepared("int 3\n int 1\n dims int 0\n int 0\n local1 int 0\n lib 4096"), &instance);
    EXPECT_EQ(readArray.data, static_cast<void*>(AI::LocalsArena + 4));
    EXPECT_EQ(readArray.count, 3);

    // Asked for vectors, an int array is no argument.
    readKind = 1;
    readArray = {};
    Run(Prepared("int 0\n var1 int " + std::to_string(array) + "\n lib 4096"), &instance);
    EXPECT_EQ(readArray.data, nullptr);
    EXPECT_EQ(readArray.count, 0);
}

} // namespace
