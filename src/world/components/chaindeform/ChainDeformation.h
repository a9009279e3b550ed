// The first game's chain deformation (modifier kind 29): its owner becomes a sagging chain, a row of
// points between two fixed ends moved by Verlet integration in fixed ticks of 1/30 s, held to its segment
// length by three relaxation passes, pulled by gravity and the wind. Objects standing on the owner push
// the chain down and ride its motion, and a sound plays when one steps on. The chain's displacement bends
// the owner's mesh when it is drawn (Deform) and the owner's collision geometry every tick, so the surface
// others walk on follows the chain. The time-rewind recorder keeps the positions as snapshots.
//
// Every entry point does nothing (or reports nothing) in the second and third game. Main thread only.
#pragma once

#include "core/math/Vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::Animation {
struct KeyRecord;
}

namespace Engine::FX::WaveDeformation {
struct Snapshot;
}

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::World::ChainDeformation {

using Math::Vec3;

inline constexpr std::uint32_t Kind = 29;
inline constexpr double TickSeconds = 1.0 / 30.0;
inline constexpr std::size_t MaxRiders = 5;
// Played at the owner when an object steps onto the chain.
inline constexpr std::uint32_t StepOnSoundEvent = 0x60068;
// A contact whose flag word masked with RiderContactMask is RiderContactValue (and whose sign bit is
// clear) says that one of its objects stands on the other.
inline constexpr std::uint32_t RiderContactMask = 0x43040;
inline constexpr std::uint32_t RiderContactValue = 0x40;
// The rewind entry of a chain: its layout word and its 8 data bytes ({u16 size 8, u16 event kind 6}).
inline constexpr std::uint16_t SnapshotEntryKind = 0x1000;
inline constexpr std::uint64_t SnapshotEntryKey = 0x60008;

// A vertex's place on the chain: between point `point` and the next, at the fraction.
struct Binding {
    std::uint8_t point = 0;
    float fraction = 0.0f;
};

// The kind-29 payload.
struct Deformation {
    std::uint32_t axisMode = 1; // 1: the chain runs along local Y, else along local X
    float segmentLength = 0.0f;
    float riderWeight = 60.0f;
    float windFactor = 20.0f;
    Vec3 gravity{0.0f, 0.0f, -25.0f};
    std::vector<Vec3> restPoints; // in the owner's frame
    std::vector<Vec3> positions;
    std::vector<Vec3> previous;
    // positions - restPoints without the component along the chain.
    std::vector<Vec3> displacement;
    std::vector<Vec3> forces;              // gathered during a tick, cleared by the integration
    std::vector<Binding> meshBinding;      // one per mesh vertex, in vertex order
    std::vector<Binding> collisionBinding; // one per collision-mesh vertex
    // The objects that stood on the chain at the last tick.
    std::array<std::shared_ptr<vur::ziz::GameObject>, MaxRiders> riders;
    std::uint32_t riderCount = 0;
    std::uint8_t restored = 0; // set while the rewind playback holds the chain
    double accumulator = 0.0;  // seconds not yet used by ticks

    // The coordinate index of the chain axis (1 = Y, 0 = X).
    int Axis() const { return axisMode == 1 ? 1 : 0; }
};

// What the rewind recorder keeps of a chain: its positions.
struct Snapshot {
    std::vector<Vec3> positions;
};

// Reads a section into a default payload; on success the cursor moves past the collision binding (or
// past the marker word of an empty section) and the payload is replaced, on failure both stay as they
// were. The full layout (compact false) carries one skipped word after the rest points.
bool ReadSection(Deformation& payload, const std::uint8_t*& cursor, const std::uint8_t* end, bool compact);

// Puts the chain back to its rest pose: previous = positions = rest points, no displacement, not
// restored, no time left over; sets bit 0x4 of both of the owner's draw-mode words.
void Rebind(Deformation& payload, vur::ziz::GameObject* owner);

// First game: the first kind-29 modifier with a payload of an initialised object that carries modifiers,
// when neither its state group nor its held bit is set; else null.
Components::Modifier* FindActive(const vur::ziz::GameObject* object);

// The segment of a chain that holds a coordinate along the axis: found when the coordinate lies strictly
// between the first and last point's; lo is the segment's first point and fraction the place within it.
struct Segment {
    bool found = false;
    std::size_t lo = 0;
    float fraction = 0.0f;
};
Segment FindSegment(const std::vector<Vec3>& positions, int axis, float coordinate);

// The per-step update from the frame cache, once per object and step: simulates every switched-on chain
// of the object in 1/30 s ticks (world may be null: then no riders are found).
void StepObject(vur::ziz::GameObject* object, vur::ziz::WorldContainer* world, double stepSeconds);

// The draw deformation: out receives the mesh positions with every switched-on chain's displacement added
// to its bound vertices. False (out untouched) when FindActive finds nothing or the mesh holds fewer than
// three floats per vertex. The wave snapshot (may be null) belongs to the mesh waves drawn with it.
bool Deform(const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh, std::vector<float>& out,
            const FX::WaveDeformation::Snapshot* wave);

// First game: prepares the rewind entry of the object's first chain: resets it, layout word 0x1000, the
// 8-byte key 0x60008 as its data (in bytes) and a new Snapshot of the point count in its shared slot
// (KeyRecord::ChainDeformationPart); false when the object has no chain. CopyPositions then fills the
// snapshot with the current positions.
bool CaptureSnapshot(Animation::KeyRecord& entry, std::vector<std::uint8_t>& bytes,
                     vur::ziz::GameObject* object);
void CopyPositions(Animation::KeyRecord& entry, const vur::ziz::GameObject* object);

// Part of a tick: the first part of the owner's collision set follows the chain (a vertex mesh through
// the collision binding, its type-2 edges through the segment search), from its rest copies.
void FollowCollision(const Deformation& chain, vur::ziz::GameObject& owner);

} // namespace Engine::World::ChainDeformation
