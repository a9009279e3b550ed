// The lighting callbacks of one object: the WorldLight lookup, the selection callback that picks lights
// for the object's light selection, and PrepareObject, which runs the object's selection steps with
// them and builds its light block. The scene build and the Direct3D 9 per-object draw call
// PrepareObject; both renderers use the same bodies.
#pragma once

#include "render/scene/LightSelection.h"

#include <cstdint>
#include <span>

namespace Engine::Render {

// The lights that an object's material links to it (third game only): the WorldLight of each of its four
// linked light objects that is live and carries a light record.
struct LinkedLights {
    WorldLight lights[4];
    std::uint32_t count = 0;
    bool valid = false;

    std::span<const WorldLight> List() const { return {lights, count}; }
};

LinkedLights MaterialLinkedLights(const vur::ziz::GameObject& object, int game);

// The WorldLight of a light object: the material-linked list's when that list is valid and holds it,
// else the frame's list's; null when neither holds it.
const WorldLight* FindWorldLight(const LinkedLights& linked, std::span<const WorldLight> frameLights,
                                 const vur::ziz::GameObject* light);

namespace AnimatedLighting {

// What the selection callback of one object captures.
struct SelectionContext {
    const vur::ziz::GameObject* object = nullptr;
    std::uint8_t exclude = 0; // the caller's exclusion, used in refresh mode
    const Math::Transform::Value* transform = nullptr;
    std::uint32_t selector = 0;
    const LinkedLights* linked = nullptr;
    std::span<const WorldLight> frameLights;
    int game = 0;
};

Selection SelectLights(const SelectionContext& context, SelectionMode mode,
                       vur::ziz::GameObject* const (&previous)[4]);

void PrepareObject(vur::ziz::GameObject& object, const Math::Transform::Value& transform, bool reset,
                   const Math::Vec3& positionB, std::uint32_t ambientColour, std::uint8_t exclude,
                   const Math::Vec3& positionA, std::span<const WorldLight> frameLights, std::uint32_t selector,
                   LightBlock& out);

} // namespace AnimatedLighting

// The lighting an object keeps between frames: its light selection and the two state bytes that decide
// its selection steps (lightingState's two low bits ask for refreshes only; lightReset is set after a
// jump).
struct ObjectLighting {
    LightSelection selection;
    std::uint8_t lightingState = 0;
    std::uint8_t lightReset = 0;
    std::uint8_t litInFrame = 0; // litFrame holds a frame number
    std::uint32_t litFrame = 0;
};

// The object's lighting, or null when it has none yet.
ObjectLighting* FindObjectLighting(const vur::ziz::GameObject* object);
// The object's lighting, made zeroed when it has none; created tells which.
ObjectLighting& AcquireObjectLighting(const vur::ziz::GameObject* object, bool* created = nullptr);
// Frees the object's lighting with its handles (the object is being destroyed); none does nothing.
void ReleaseObjectLighting(const vur::ziz::GameObject* object);
std::size_t ObjectLightingCount();
// Whether the object is lit for the first time in the numbered frame (a renderer's own frame count); the
// number is kept with the object's lighting, which is made when it has none.
bool FirstLitInFrame(const vur::ziz::GameObject* object, std::uint32_t frame);

} // namespace Engine::Render
