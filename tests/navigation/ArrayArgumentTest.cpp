/*
 * Runs ReadArrayArgument against a fake script machine, so that its results depend only on the
 * stack, local arrays and variable blocks a test sets up. The fixture installs the fake's
 * functions as the machine's services before each test and removes them afterwards. A test puts
 * items on the stack, calls Read and checks the address and count that come back. The cases follow
 * the two places an array can be found: first among the local arrays, then among the variables of
 * the loader's blocks.
 */
#include "navigation/ArrayArgument.h"

#include "navigation/ScriptMachineAccess.h"
#include "resources/GameResourceLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace Nav = Engine::Navigation;
namespace Machine = Engine::Navigation::ScriptMachine;

namespace {

// Type indices of the fake type table: 1 integer (33), 3 vector (37), 2 float (34); 29 and above have
// no code.
constexpr std::uint16_t IntType = 1;
constexpr std::uint16_t FloatType = 2;
constexpr std::uint16_t VectorType = 3;

// The last element of stack is its top. blockWalks counts the walks over the blocks, which lets a
// test prove that a lookup ended before it reached them.
struct FakeMachine {
    std::vector<Machine::StackItem> stack;
    std::map<const void*, std::int32_t> localArrays;
    std::vector<Machine::VariableBlock> blocks;
    int blockWalks = 0;
};
// The installed lambdas capture nothing and reach the running test's machine through this pointer,
// so it must be set before any service is called.
FakeMachine* fake = nullptr;

class ArrayArgument : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &machine;
        Machine::Services& services = Machine::InstalledServices();
        services.takeTopItem = [](Machine::StackItem& item) {
            if (fake->stack.empty())
                return false;
            item = fake->stack.back();
            fake->stack.pop_back();
            return true;
        };
        services.typeCode = [](std::uint16_t type) -> std::uint16_t {
            switch (type) {
            case IntType:
                return 33;
            case FloatType:
                return 34;
            case VectorType:
                return 37;
            default:
                return 0;
            }
        };
        // The lookup matches only the exact start address, and 0 means "not a local array". An
        // address one element into an array, such as ints + 1, is therefore a miss.
        services.localArrayLength = [](const Engine::AI::Node*, const void* address, std::uint16_t) {
            const auto it = fake->localArrays.find(address);
            return it == fake->localArrays.end() ? 0 : it->second;
        };
        services.forEachVariableBlock = [](Engine::Resource::GameResourceLoader&,
                                           const std::function<void(const Machine::VariableBlock&)>& visit) {
            ++fake->blockWalks;
            for (const Machine::VariableBlock& block : fake->blocks)
                visit(block);
        };
    }
    void TearDown() override {
        // The services outlive the fixture. Left installed, they would dereference a null fake in
        // whatever ran next.
        Machine::InstalledServices() = {};
        fake = nullptr;
    }

    // Kind 0 asks for integers and kind 1 for vectors; the cases below expect other kinds to give
    // an empty result.
    Nav::ArrayArgument Read(int kind, bool withLoader = true) {
        return Nav::ReadArrayArgument(withLoader ? &loader : nullptr, kind, nullptr);
    }
    // The block refers to the caller's data, which must stay alive and keep its size until the
    // last Read. The descriptors are copied into descriptorTables; when that outer vector grows,
    // the inner vectors are moved and keep their buffers, so earlier blocks stay valid.
    void AddBlock(std::vector<std::uint8_t>& data,
                  const std::vector<Machine::VariableDescriptor>& descriptors) {
        descriptorTables.push_back(descriptors);
        fake->blocks.push_back(
            {descriptorTables.back().data(), descriptorTables.back().size(), data.data(), data.size()});
    }

    FakeMachine machine;
    Engine::Resource::GameResourceLoader loader{nullptr};
    std::vector<std::vector<Machine::VariableDescriptor>> descriptorTables;
};

// The top two bits carry the dimension code and the rest the element count: OneDim(3) is
// 0x40000003. A count of 0x40000000 or more would spill into the code.
constexpr std::uint32_t OneDim(std::uint32_t count) {
    return 0x40000000u | count;
}

TEST_F(ArrayArgument, LocalArrayOfTheRunningFunction) {
    float vectors[8 * 3] = {};
    machine.localArrays[vectors] = 8;
    machine.stack = {{IntType, nullptr}, {VectorType, vectors}};
    const Nav::ArrayArgument array = Read(1);
    EXPECT_EQ(array.data, vectors);
    EXPECT_EQ(array.count, 8);
    EXPECT_EQ(machine.blockWalks, 0) << "the loader is not consulted";
    EXPECT_EQ(machine.stack.size(), 1u);
}

TEST_F(ArrayArgument, ItemIsTakenInEveryCase) {
    std::int32_t ints[4] = {};
    float vectors[6] = {};
    machine.localArrays[ints] = 4;
    machine.localArrays[vectors] = 2;
    const struct {
        const char* name;
        Machine::StackItem item;
        int kind;
        bool withLoader;
    } cases[] = {
        {"kind 2", {IntType, ints}, 2, true},
        {"kind -1", {IntType, ints}, -1, true},
        {"integers where vectors are wanted", {IntType, ints}, 1, true},
        {"vectors where integers are wanted", {VectorType, vectors}, 0, true},
        {"floats", {FloatType, ints}, 0, true},
        {"type index 29", {29, ints}, 0, true},
        {"no address", {IntType, nullptr}, 0, true},
        {"no local array and no loader", {IntType, ints + 1}, 0, false},
        {"no local array and no variable", {IntType, ints + 1}, 0, true},
    };
    for (const auto& c : cases) {
        // The lower item is a valid integer array. One item left afterwards shows that exactly one
        // was taken, even when the call was refused.
        machine.stack = {{IntType, ints}, c.item};
        const Nav::ArrayArgument array = Read(c.kind, c.withLoader);
        EXPECT_EQ(array.data, nullptr) << c.name;
        EXPECT_EQ(array.count, 0) << c.name;
        EXPECT_EQ(machine.stack.size(), 1u) << c.name;
    }
    machine.stack.clear();
    EXPECT_EQ(Read(0).data, nullptr) << "an empty stack";
    Machine::InstalledServices() = {};
    EXPECT_EQ(Read(0).data, nullptr) << "no script machine";
}

TEST_F(ArrayArgument, VariableOfTheLoadersBlocks) {
    // Block: an integer array of 3 at offset 8 (head at 8, elements from 12) and a vector array of 2 at 24.
    std::vector<std::uint8_t> data(60);
    // The last field tells how the type is given: true for an index that typeCode translates,
    // false for the code itself. Both arrays fit the 60 bytes, the vectors ending at 28 + 2 * 12 =
    // 52.
    AddBlock(data, {{8, OneDim(3), IntType, true}, {24, OneDim(2), 37, false}});
    machine.stack = {{IntType, data.data() + 12}};
    Nav::ArrayArgument array = Read(0);
    EXPECT_EQ(array.data, data.data() + 12);
    EXPECT_EQ(array.count, 3);
    machine.stack = {{VectorType, data.data() + 28}};
    array = Read(1);
    EXPECT_EQ(array.data, data.data() + 28);
    EXPECT_EQ(array.count, 2) << "a type code given directly";
}

TEST_F(ArrayArgument, DescriptorsThatDoNotDescribeTheArray) {
    // Elements start at 12, after the four-byte head at 8, so (64 - 12) / 4 = 13 integers fit and
    // a 14th would end at 68.
    std::vector<std::uint8_t> data(64);
    std::uint8_t* address = data.data() + 12;
    const struct {
        const char* name;
        Machine::VariableDescriptor descriptor;
    } cases[] = {
        {"another type", {8, OneDim(3), FloatType, true}},
        {"two dimensions", {8, 0x80000000u | 3, IntType, true}},
        {"no dimension code", {8, 3, IntType, true}},
        {"no elements", {8, OneDim(0), IntType, true}},
        {"another address", {4, OneDim(3), IntType, true}},
        {"elements past the block", {8, OneDim(14), IntType, true}},
        {"head past the block", {62, OneDim(1), IntType, true}},
        {"offset far beyond the block", {0xFFFFFFFF, OneDim(1), IntType, true}},
    };
    for (const auto& c : cases) {
        machine.blocks.clear();
        descriptorTables.clear();
        AddBlock(data, {c.descriptor});
        machine.stack = {{IntType, address}};
        EXPECT_EQ(Read(0).data, nullptr) << c.name;
    }
    machine.blocks.clear();
    descriptorTables.clear();
    AddBlock(data, {{8, OneDim(13), IntType, true}});
    machine.stack = {{IntType, address}};
    EXPECT_EQ(Read(0).count, 13) << "elements ending exactly at the block's end";
}

// 0x15555556 vectors of 12 bytes make 0x100000008 bytes, which a 32-bit sum would take for 8.
TEST_F(ArrayArgument, ElementSizesDoNotWrap) {
    // The wrapped size of 8 plus the head of 4 would fit these 16 bytes, so a 32-bit check would
    // accept the array.
    std::vector<std::uint8_t> data(16);
    AddBlock(data, {{0, OneDim(0x15555556), VectorType, true}});
    machine.stack = {{VectorType, data.data() + 4}};
    const Nav::ArrayArgument array = Read(1);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.count, 0);
}

TEST_F(ArrayArgument, ArrayPlacedTwiceIsAmbiguous) {
    std::vector<std::uint8_t> data(32);
    AddBlock(data, {{0, OneDim(2), IntType, true}});
    // Both blocks lie over the same bytes, so address data + 4 matches a count of 2 and one of 3.
    // Neither is preferred and the result is empty.
    AddBlock(data, {{0, OneDim(3), IntType, true}});
    machine.stack = {{IntType, data.data() + 4}};
    const Nav::ArrayArgument array = Read(0);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.count, 0);
}

} // namespace
