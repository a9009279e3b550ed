// The dynamics record of an object with flag 0x4: its record flags, the optional blocks they ask for and
// the values the object dynamics work with. Made and changed by the object allocation (GameObject.h:
// SetDynamicsFlags); the motion state itself belongs to the dynamics pass.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>

namespace Engine::World::Dynamics {

// Bit pattern 0x7F7FFFF8: just below the largest float.
inline constexpr float NearMax = std::bit_cast<float>(0x7F7FFFF8u);

// Record flag bits that ask for the optional blocks.
inline constexpr std::uint32_t BlockAFlag = 0x10000;
inline constexpr std::uint32_t BlockBFlag = 0x20000;
inline constexpr std::uint32_t BlockCFlag = 0x200000;
inline constexpr std::uint32_t BlockDFlag = 0x4;

struct BlockA {
    float limit = NearMax;
    float values[7] = {};
};

struct BlockB {
    std::uint32_t value = 0;
    float factors[3] = {1.0f, 1.0f, 1.0f};
    std::uint32_t last = 0;
};

struct BlockC {
    float values[8] = {};
};

struct BlockD {
    float factor = 1.0f;
    float values[7] = {};
};

struct State {
    std::unique_ptr<BlockA> blockA;
    std::unique_ptr<BlockB> blockB;
    std::unique_ptr<BlockC> blockC;
    std::uint32_t recordFlags = 0;
    std::uint64_t value64 = 0;
    std::uint32_t value32 = 0;
    float scale = 1.0f;
    std::unique_ptr<BlockD> blockD;
    float limits[2] = {NearMax, NearMax};

    // The owned blocks go last first.
    ~State() {
        blockD.reset();
        blockC.reset();
        blockB.reset();
        blockA.reset();
    }
};

} // namespace Engine::World::Dynamics
