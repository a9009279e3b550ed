// The emitter transform history: during one frame's scene build, one entry per particle-system object
// with the transform it is drawn with, which the renderer's particle pass then takes over whole. A
// capture at the start of the scene build clears the list, turns recording on and records the world's
// particle systems; objects submitted for drawing update their entries; the particle pass turns
// recording off and takes the list. The world unload clears it and moves the particle walk's generation
// on (fx/particles/DrawInterface.h stops a walk that sees it change). Main thread only, not locked.
#pragma once

#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::FX::Particles {

struct Runtime;

// One object's latest transform in this frame; an object is identified by its token together with the
// particle system its visual holds (a visual that changed system gets a second entry).
struct EmitterHistoryEntry {
    std::uint32_t token = 0;
    std::weak_ptr<Runtime> system;
    std::uint8_t forced = 0; // set once any recording of the object in this frame was forced
    float matrix[4][4] = {};
    std::uint32_t flags = 0; // translation, rotation and scale flag bytes from the low byte up
};

struct EmitterHistory {
    std::vector<EmitterHistoryEntry> entries;
    bool recording = false;
    std::uint32_t walkGeneration = 0;
};

EmitterHistory& History();
// The transform flags as one word and back.
std::uint32_t PackTransformFlags(const Math::Transform::Flags& flags);

// Clears the list and turns recording on; with a world, records its particle-system list (forced, with
// each object's world transform).
void CaptureEmitterTransforms(vur::ziz::WorldContainer* world);
// A drawn object's transform: kept while recording for a particle-system object that asks to be recorded
// and is forced, or shown (drawn, active, not hidden).
void RecordEmitterTransform(vur::ziz::GameObject* object, const World::TransformValue& transform,
                            bool forced);
// Updates the object's entry (forced stays once set) or appends one; nothing for an unregistered object.
void StoreEmitterTransform(vur::ziz::GameObject* object, bool forced, const World::TransformValue& transform);
// Empties the list; its storage stays.
void ClearEmitterHistory();
// The particle pass's take: recording off, the entries moved into out (emptied first), the list empty.
void TakeEmitterHistory(std::vector<EmitterHistoryEntry>& out);

} // namespace Engine::FX::Particles
