// AI variable sets (".ova" items): where each instance variable lies in an instance's variable buffer,
// its type, element count, default value and name id, and the code blocks of the five tracks and the
// event handlers.
//
// ".ova", read strictly in this order:
//   u32 H: in Caldreth with bit 31 set, H & 0x7FFFFFFF rewind ranges {u32 offset, u32 length} follow;
//          otherwise one range {0, H} (none for 0)
//   u32 D (a multiple of 12), D/12 descriptors of 12 bytes
//   u32 C (at least D/12), D/12 u32 name ids
//   u32 V, then when V > 0 each descriptor's header words and default elements, one after the other
//   5 x u32 track keys; optionally u32 K and K handler keys; nothing after them
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::AI {

struct CodeBlock;

struct VariableDescriptor {
    std::uint32_t offset = 0;    // in the instance variable buffer
    std::uint32_t countWord = 0; // element count in bits 0-29, header words (0..3) in bits 30-31
    std::uint16_t type = 0;      // the type code as read; the type index once the set is prepared
    std::uint8_t flags = 0;
    std::uint8_t unused = 0;

    std::uint32_t Count() const { return countWord & 0x3FFFFFFFu; }
    std::uint32_t HeaderBytes() const { return 4 * (countWord >> 30); }
};

// Flags of a variable: saved in saved games; reset also by a partial reset of the world instance.
inline constexpr std::uint8_t SavedVariableFlag = 0x10;
inline constexpr std::uint8_t PartialResetFlag = 0x20;

struct RewindRange {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct VariableSet {
    std::vector<std::uint8_t> values; // the default values, V bytes
    std::vector<VariableDescriptor> descriptors;
    std::vector<RewindRange> rewindRanges;
    std::vector<std::uint32_t> nameIds; // one per descriptor
    std::uint32_t nameCapacity = 0;     // the name count the file reserves (at least one per descriptor)
    std::array<CodeBlock*, 5> tracks{};
    std::uint32_t handlerCount = 0;
    std::vector<CodeBlock*> handlers;
};

// Deserializer: the set (VariableSet*), its track and handler code blocks queued. A resource that cannot
// be read or parsed throws std::runtime_error "AI variables %08X: " (the key being resolved) followed by
// the fault; an empty resource gives an empty set.
void* LoadVariables(Resource::GameResourceLoader& loader, std::uint32_t identity);

// The code-block keys a set names: the five tracks (0: none) and the event handlers.
struct VariableKeys {
    std::array<std::uint32_t, 5> tracks{};
    std::vector<std::uint32_t> handlers;
};

// Parses an ".ova" resource of a game (what LoadVariables reads); throws std::runtime_error with the bare
// fault.
void ParseVariables(const std::vector<std::uint8_t>& bytes, VariableSet& set, VariableKeys& keys, int game);

// For a set in the loader's list that no model or instance of the loader names any more: drops it from
// the loader's cache and frees it.
void ReleaseVariableSet(Resource::GameResourceLoader& loader, VariableSet* set);

} // namespace Engine::AI
