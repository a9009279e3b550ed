// Value-key programs: the short scripts that value keys (key kind 0x0040) carry, as script-machine nodes.
// Building one copies the file's nodes, finds the leading call argument that a script native reads, lists
// the reference constants to bind at each run and translates node kinds and ids into the machine's codes.
// Running one executes it on the stepped channel's target and keeps its result in the channel state's
// selector word.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Engine::Animation {

struct KeyRecord;

namespace ValueKeys {

// A constant whose value is bound when the program runs: its node's byte offset, the file's type code
// and the stored value.
struct ReferenceConstant {
    std::uint64_t offset = 0;
    std::uint16_t typeCode = 0;
    std::uint32_t value = 0;
};

// Shared between the keys that use it (linked keys share their source's program).
struct Program {
    std::vector<std::uint8_t> nodes; // 8-byte nodes ending with the terminator, translated
    std::vector<ReferenceConstant> constants;
    std::uint32_t leadingArgument = 0;
    std::uint8_t found = 0; // 1 when the leading argument was found
};

// Builds a program from the file's node bytes. Throws std::invalid_argument "Incomplete animation value
// node" when the length is not a whole number of nodes and "Unterminated animation value program" when no
// node ends the program.
std::shared_ptr<Program> BuildProgram(std::span<const std::uint8_t> bytes);

} // namespace ValueKeys

// Runs the key's program on the current channel's target (animation/channels/SteppingContext.h) and stores
// its result in the current channel state's selector word. False when nothing ran: no current channel, the
// guard switch holds a channel without flag 0x0008, the key has no program, or the bone target is missing
// (the script machine's current instance registers are then cleared).
bool RunValueProgram(KeyRecord& key);

} // namespace Engine::Animation
