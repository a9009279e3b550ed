// What the array argument reader needs of the script machine: taking the top item off the value stack
// through the machine's checked stack operations, the value type table, the length of a local array of the
// running function, and the AI variable blocks that a game resource loader holds.
//
// The engine core set-up installs the script machine's services (ai/objects/NavigationAccess.h); until then
// none is installed and ReadArrayArgument takes nothing and finds no array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Engine::AI {
struct Node;
}
namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Navigation::ScriptMachine {

// A value-stack item: its value type index and the address of its value or of the variable it refers to.
struct StackItem {
    std::uint16_t type = 0;
    void* address = nullptr;
};

// One variable of an AI variable block's descriptor table. dimensionWord: the dimension code in the top
// two bits (01: one dimension) and the element count in the low 30 bits. valueType is a type index to be
// mapped through the type table when typeIsIndex is set (the model says so), else a type code already.
struct VariableDescriptor {
    std::uint32_t offset = 0;
    std::uint32_t dimensionWord = 0;
    std::uint16_t valueType = 0;
    bool typeIsIndex = false;
};

// A variable block: its descriptors and its data; an array's elements follow a 4-byte head at its offset.
struct VariableBlock {
    const VariableDescriptor* descriptors = nullptr;
    std::size_t descriptorCount = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct Services {
    // Removes the top item (the stack's byte offset goes down by one item, its count by one); the machine
    // treats taking from an empty stack as its fatal error. False when nothing was taken.
    bool (*takeTopItem)(StackItem& item) = nullptr;
    // The type code of a type index; 0 for an index of 29 or more.
    std::uint16_t (*typeCode)(std::uint16_t typeIndex) = nullptr;
    // The element count of the local array of the running function that starts at the address and holds
    // elements of the type index, or 0.
    std::int32_t (*localArrayLength)(const AI::Node* node, const void* address,
                                     std::uint16_t typeIndex) = nullptr;
    // Calls visit for every AI variable block the loader holds.
    void (*forEachVariableBlock)(Resource::GameResourceLoader& loader,
                                 const std::function<void(const VariableBlock&)>& visit) = nullptr;
};

// The installed services; an empty record restores the state before installation.
Services& InstalledServices();

} // namespace Engine::Navigation::ScriptMachine
