/*
 * Converts object flags between packed words and single bytes, and carries out what a change of
 * state means for the world's lists. Loading a state word only stores it, while setting one stores
 * it and then compares old and new booleans in ApplyStateChange. Several flags are held twice, in
 * the state booleans and in the object's bytes, and both places have to be written together.
 */
#include "world/objects/StateFlags.h"

#include "core/AppState.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"

#include <array>

namespace Engine::World {
namespace {

// The setting byte of each word bit.
constexpr std::array<int, 16> ByteOfBit = {3, 4, 0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

struct BooleanBit {
    int bit;
    std::uint8_t vur::ziz::StateBooleans::*byte;
};

// In their order of storage.
constexpr std::array<BooleanBit, 13> Booleans = {{
    {18, &vur::ziz::StateBooleans::active},
    {0, &vur::ziz::StateBooleans::listed},
    {1, &vur::ziz::StateBooleans::drawn},
    {2, &vur::ziz::StateBooleans::culled},
    {3, &vur::ziz::StateBooleans::bit3},
    {16, &vur::ziz::StateBooleans::inRoom},
    {17, &vur::ziz::StateBooleans::hiddenPass0},
    {22, &vur::ziz::StateBooleans::removed},
    {21, &vur::ziz::StateBooleans::hidden},
    {26, &vur::ziz::StateBooleans::excluded},
    {30, &vur::ziz::StateBooleans::startsRemoved},
    {29, &vur::ziz::StateBooleans::startsHidden},
    {31, &vur::ziz::StateBooleans::ownTransform},
}};

void StoreState(vur::ziz::GameObject& object, std::uint32_t value) {
    object.stateWord = value & vur::ziz::StateBits::WordMask;
    for (const BooleanBit& b : Booleans)
        object.state.*b.byte = static_cast<std::uint8_t>((value >> b.bit) & 1);
    // Bits 2 and 17 have a second home in the object's bytes, kept equal to the booleans written
    // above.
    object.bytes.culled = static_cast<std::uint8_t>((value >> 2) & 1);
    object.bytes.forcedHidden = static_cast<std::uint8_t>((value >> 17) & 1);
}

} // namespace

std::uint16_t PackBoolBytes(const std::uint8_t (&bytes)[16]) {
    std::uint16_t word = 0;
    // With only s0 and s3 set, s3 gives bit 0 and s0 gives bit 2, so the word is 0x0005.
    for (int bit = 0; bit < 16; ++bit)
        if (bytes[ByteOfBit[bit]])
            word = static_cast<std::uint16_t>(word | (1u << bit));
    return word;
}

// The table names each of the 16 bytes once, so every byte is overwritten. A byte that held 7
// comes back from packing and unpacking as 1.
void UnpackBoolBytes(std::uint8_t (&bytes)[16], std::uint16_t word) {
    for (int bit = 0; bit < 16; ++bit)
        bytes[ByteOfBit[bit]] = static_cast<std::uint8_t>((word >> bit) & 1);
}

// The index is the byte's own number, not its bit in the packed word.
bool AnyRewindSettingFrom3(const std::uint8_t (&bytes)[16]) {
    for (int i = 3; i < 16; ++i)
        if (bytes[i])
            return true;
    return false;
}

bool AnyRewindSettingFrom3Except11(const std::uint8_t (&bytes)[16]) {
    for (int i = 3; i < 16; ++i)
        if (i != 11 && bytes[i])
            return true;
    return false;
}

} // namespace Engine::World

namespace vur::ziz {

// A boolean can only add its bit to the masked word, so its byte is the source for bits the mask
// leaves out.
std::uint32_t GameObject::PackedStateFlags() const {
    std::uint32_t value = stateWord & StateBits::WordMask;
    for (const auto& b : Engine::World::Booleans)
        if (state.*b.byte)
            value |= 1u << b.bit;
    return value;
}

// Stores the word without touching any list; SetStateFlags is the call that reacts to the change.
void GameObject::LoadStateFlags(std::uint32_t value) {
    Engine::World::StoreState(*this, value);
}

void GameObject::SetStateFlags(std::uint32_t value) {
    // Taken before the store, since ApplyStateChange needs the old booleans to see what changed.
    const StateBooleans old = state;
    const std::uint32_t before = PackedStateFlags();
    // Only the upper half comes from the caller. With 0x00040003 before and 0x00200080 passed in,
    // the result is 0x00200003.
    const std::uint32_t next = (value & 0xFFFF0000u) | (before & 0x0000FFFFu);
    Engine::World::StoreState(*this, next);
    const bool laterGames = Engine::Core::CurrentGame() != 0;
    // Bit 7 lies in the half that is not stored, so the caller's bit serves here as a request to
    // enter the broadphase.
    const bool enterBroadphase = laterGames && !(before & 0x80) && (value & 0x80);
    ApplyStateChange(old, enterBroadphase, laterGames);
}

// Unlisting follows the new state and runs on each call while the flag is set; listing runs only
// when a flag goes from set to clear. Without a current world the lists are skipped, but the
// culled marks still change.
void GameObject::ApplyStateChange(const StateBooleans& old, bool enterBroadphase, bool laterGames) {
    WorldContainer* world = Engine::World::Session().currentWorld;
    if (state.removed && world)
        world->UnlistObject(this);
    if (state.hidden) {
        if (world)
            world->UnlistFromDrawing(this);
        if (laterGames) {
            state.culled = 1;
            bytes.culled = 1;
        }
    }
    if (enterBroadphase && world) {
        // An object with an id already has its volume. When the endpoints are full no volume is
        // added, yet the update below still runs.
        if (headerId == 0xFFFF && world->broadphase.endpointCount < Engine::World::Broadphase::MaxEndpoints)
            Engine::World::Broadphase::AddVolume(world->broadphase, *this);
        Engine::World::Broadphase::Update(world);
    }
    if (old.removed && !state.removed && world)
        world->ListObject(this);
    if (old.hidden && !state.hidden) {
        if (world)
            world->ListForDrawing(this);
        if (laterGames) {
            state.culled = 0;
            bytes.culled = 0;
        }
    }
}

} // namespace vur::ziz
