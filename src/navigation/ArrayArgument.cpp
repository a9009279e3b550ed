/*
 * Turns the top item of the script value stack into a data pointer and an element count.
 * ReadArrayArgument checks the item's type, asks for a local array's length first and otherwise
 * scans the loader's variable blocks, with MatchingCount testing each descriptor. The script
 * machine is reached through the functions in InstalledServices; a missing one gives an empty
 * result or skips its step.
 */
#include "navigation/ArrayArgument.h"

#include "navigation/ScriptMachineAccess.h"

namespace Engine::Navigation {
namespace {

// The dimension word holds the kind in its top two bits and the count in the other 30: 0x4000000A
// is a one-dimensional array of 10.
constexpr std::uint32_t DimensionMask = 0xC0000000u;
constexpr std::uint32_t OneDimension = 0x40000000u;
constexpr std::uint32_t CountMask = 0x3FFFFFFFu;
constexpr std::uint64_t ArrayHeadSize = 4;

// The element count of the descriptor when it describes a one-dimensional array of the wanted type lying
// wholly inside the block at the address, else 0. Sizes are summed in 64 bits: no count can wrap them.
std::uint32_t MatchingCount(const ScriptMachine::VariableBlock& block,
                            const ScriptMachine::VariableDescriptor& d, std::uint16_t wantedCode,
                            std::uint64_t elementSize, const void* address,
                            std::uint16_t (*typeCode)(std::uint16_t)) {
    const std::uint16_t code = d.typeIsIndex ? typeCode(d.valueType) : d.valueType;
    const std::uint32_t count = d.dimensionWord & CountMask;
    if (code != wantedCode || (d.dimensionWord & DimensionMask) != OneDimension || count == 0)
        return 0;
    const std::uint64_t offset = d.offset;
    // The elements follow a 4-byte head. Ten vectors at offset 16 need 16 + 4 + 120 = 140 bytes,
    // so a block of 136 is refused before the address below is formed.
    if (offset + ArrayHeadSize > block.size || offset + ArrayHeadSize + count * elementSize > block.size)
        return 0;
    return block.data + offset + ArrayHeadSize == address ? count : 0;
}

} // namespace

ArrayArgument ReadArrayArgument(Resource::GameResourceLoader* loader, int elementKind, const AI::Node* node) {
    const ScriptMachine::Services& machine = ScriptMachine::InstalledServices();
    ScriptMachine::StackItem item;
    // Taken before the kind is checked, so a wrong kind still removes the argument from the stack.
    if (!machine.takeTopItem || !machine.takeTopItem(item))
        return {};
    if (elementKind != 0 && elementKind != 1)
        return {};
    const std::uint16_t wantedCode = elementKind == 0 ? IntegerTypeCode : VectorTypeCode;
    const std::uint64_t elementSize = elementKind == 0 ? 4 : 12;
    if (!item.address || !machine.typeCode || machine.typeCode(item.type) != wantedCode)
        return {};
    // A length of 0 means no local array was found, and the search goes on in the variable blocks.
    if (machine.localArrayLength)
        if (const std::int32_t length = machine.localArrayLength(node, item.address, item.type); length != 0)
            return {item.address, length, 0};
    if (!loader || !machine.forEachVariableBlock)
        return {};
    std::uint32_t found = 0;
    int matches = 0;
    machine.forEachVariableBlock(*loader, [&](const ScriptMachine::VariableBlock& block) {
        for (std::size_t i = 0; i < block.descriptorCount; ++i)
            if (const std::uint32_t count = MatchingCount(block, block.descriptors[i], wantedCode,
                                                          elementSize, item.address, machine.typeCode)) {
                found = count;
                ++matches;
            }
    });
    // Two matches at one address would leave the length in doubt, so the scan counts them all and
    // accepts exactly one.
    if (matches != 1)
        return {};
    return {item.address, static_cast<std::int32_t>(found), 0};
}

namespace ScriptMachine {

Services& InstalledServices() {
    static Services services;
    return services;
}

} // namespace ScriptMachine

} // namespace Engine::Navigation
