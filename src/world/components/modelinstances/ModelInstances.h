// Model instances (modifier kind 31, first game): one object stands for many copies of up to five models.
// The payload holds the five model objects (by resource handle) and the instance list, each instance a
// transform, the model slot it shows and an enabled byte. Scripts edit the list through their functions,
// the renderers draw every enabled instance and keep per-instance data by an Identity, rewind history
// blends recorded lists back in, and spawning copies the list.
//
// The payload is shared and reference-counted (renderer identities hold weak references). Main thread,
// or the world loader thread while the main thread waits for it.
#pragma once

#include "core/math/Transform.h"
#include "resources/Handles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::World::ModelInstances {

inline constexpr std::uint32_t Kind = 31;
inline constexpr int ModelSlotCount = 5;
// The most instances a script may ask one object for. Real levels use a few hundred at most; the cap
// keeps a runaway script from growing the list (76 bytes an instance) until memory runs out.
inline constexpr std::int32_t MaxInstanceCount = 65536;

// One instance; the same 76 bytes in memory and in the section.
struct Entry {
    float transform[4][4] = {}; // the rows of a Math::Transform::Value
    Math::Transform::Flags flags;
    std::uint8_t pad0 = 0;
    std::int32_t modelSlot = 0; // 0 to 4; other values show nothing
    std::uint8_t enabled = 0;
    std::uint8_t pad1[3] = {};

    Math::Transform::Value Transform() const;
    void SetTransform(const Math::Transform::Value& value);
};
static_assert(sizeof(Entry) == 76, "an instance entry is 76 bytes");

// A recorded copy of an instance list (rewind history).
struct Snapshot {
    std::vector<Entry> entries;
};

struct State {
    std::vector<Entry> instances; // in script index order
    std::array<Resource::References::HandlePtr, ModelSlotCount> models;

    // Shrinks or grows the list; new entries are all zero.
    void Resize(std::size_t count);
    // A new list with the same entries.
    std::vector<Entry> CopyEntries() const;
    // The payload of a spawned copy: the same model handles; in the first game as many instances as this
    // one, all zero; in the other games a copy of the entries.
    std::shared_ptr<State> CopyForSpawn(int game) const;
    // Resizes to the from list's count; per index enabled and model slot from `from`, the rotation slerped
    // and the translation interpolated towards `to` by w (a missing `to` entry: the translation goes
    // towards zero, the rotation stays the from entry's); the rotation flag set, the scale flag cleared.
    void Blend(const std::vector<Entry>& from, const std::vector<Entry>* to, float w);
    // The model object of a slot: null outside 0 to 4, for an empty slot or one not loaded yet.
    vur::ziz::GameObject* Model(std::int32_t slot) const;
};

// What a renderer holds to find an instance again.
struct Identity {
    std::weak_ptr<State> state;
    std::uint64_t index = 0;
    std::int32_t modelSlot = 0;
};

// True while the identity's State exists, the index is below its instance count, that instance is
// enabled and shows the identity's slot (0 to 4), and the slot's handle holds exactly `model`.
bool ResolveInstanceHandle(const Identity& identity, const vur::ziz::GameObject* model);

// The payload of the object's first kind-31 modifier; null when it has none.
std::shared_ptr<State> StateOf(const vur::ziz::GameObject& object);
// The State of the first kind-31 modifier of the object the script functions address, when that object
// is initialised; null otherwise. Resets the machine's selected instance and object registers.
std::shared_ptr<State> CurrentState();

// Writes a copy of the object's kind-31 instance list into the snapshot slot: into the Snapshot it holds
// when no one else shares it, else into a new one. False, with the slot unchanged, when the object has
// no list to record.
bool CaptureSnapshot(const vur::ziz::GameObject& object, std::shared_ptr<void>& slot);

} // namespace Engine::World::ModelInstances

namespace Engine::World::Components {

// The kind-31 section: an ignored word, five model keys, the instance count (below 1 reads as 0) and the
// 76-byte instance records. On success the list and the model slots are replaced, the modifier becomes
// active alone, the cursor moves past the records and the keys are appended to `keys` (the caller queues
// the valid ones). False, with the payload unchanged, when the modifier has no payload, the section is
// too short for its count, or a model key gets no handle. A record whose classification word has bit
// 0x10 or 0x20 throws "Unsupported transform classification".
bool ReadModelInstancesSection(Modifier& modifier, const std::uint8_t*& cursor, const std::uint8_t* end,
                               std::vector<std::uint32_t>& keys);

} // namespace Engine::World::Components
