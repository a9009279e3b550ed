// Native 18053 reads the running calls: in the innermost call whose first native (other than 6000) is a
// wait native, the constant after the last operator before it is the answer; any other call, or none,
// gives -1.0.
#include "ai/MachineFixture.h"

#include "ai/machine/IdMap.h"
#include "ai/machine/StackAccess.h"
#include "ai/natives/media/MediaNativeRows.h"

#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;

std::vector<float> readings;

AI::Node* Record(AI::Node* node) {
    readings.push_back(AI::TakeFloat());
    return node + 1;
}

AI::Handler CallStackRow() {
    for (const AI::Natives::NativeRow& row : AI::Natives::ScriptRequestRows())
        if (row.id == 18053)
            return row.handler;
    return nullptr;
}

// Library ids 4096 (records the float on top) and 18053 for the test's duration.
class MediaCallStack : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        readings.clear();
        record = AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4096), Record);
        read = AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(18053), CallStackRow());
    }
    void TearDown() override {
        AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4096), record);
        AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(18053), read);
        MachineTest::TearDown();
    }
    void Bodies(std::string_view bodies, std::initializer_list<std::uint32_t> ids) {
        for (std::uint32_t id : ids)
            Declare(id);
        Prepared(bodies);
    }
    AI::Handler record = nullptr;
    AI::Handler read = nullptr;
};

TEST_F(MediaCallStack, TheWaitNativesConstantIsReadFromTheInnermostCallThatHasOne) {
    // Each function jumps over its wait (never run): the jump, an operator, makes "int 0" the remembered
    // node, and the constant after it is the answer. Function 81 calls 18053 first: not a wait, so the
    // walk goes on to its caller, function 80. In function 82 the 6000 before the wait is passed over.
    Bodies("fn 80\n jump over\n int 0\n float 2.5\n lib 12505\n over:\n lib 18053\n lib 4096\n call 81\n endargs\n"
           " endfn\n"
           "fn 81\n lib 18053\n lib 4096\n endfn\n"
           "fn 82\n jump skip\n int 0\n float 0.75\n lib 6000\n lib 12518\n skip:\n lib 18053\n lib 4096\n endfn",
           {80, 81, 82});
    Run(Linked("lib 18053\n lib 4096\n call 80\n endargs\n call 82\n endargs"));
    EXPECT_EQ(readings, (std::vector<float>{-1.0f, 2.5f, 2.5f, 0.75f}));
}

} // namespace
