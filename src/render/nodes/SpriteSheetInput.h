// What the sprite quads of a particle-system object read, gathered once for both renderers: the effect
// record from the object's definition (flag words, sheet grid, colours, fade factor) and one system per
// live emitter instance of its runtime (its particle run, its own transform's billboard axes and its
// per-particle colour entries). The list keeps its storage from draw to draw. Main thread.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "render/nodes/SpriteSheetQuads.h"

#include <cstdint>
#include <vector>

namespace Engine::FX::Particles {
struct Definition;
struct Runtime;
} // namespace Engine::FX::Particles

namespace Engine::FX {

// The camera's right, up and depth axes in world space: the first three columns of a view matrix
// (world to view, row vectors).
struct CameraAxes {
    Math::Vec3 right{1, 0, 0};
    Math::Vec3 up{0, 1, 0};
    Math::Vec3 depth{0, 0, 1};

    static CameraAxes OfView(const Math::Matrix4& view);
    // Right and up as BuildSpriteSheetQuads takes them.
    void Rows(float (&out)[2][3]) const;
};

struct SpriteSheetInput {
    SpriteSheetEffect effect;
    std::vector<SpriteSheetSystem> systems;
};

// The effect record of the definition: the effect flags (flagsB, clear in the first game) and the second
// flag word (flagsA), the sheet's columns and rows, the colour settings, the grow factor as the fade
// factor; the stretch factors stay 0 (no parameter word is known to hold them).
SpriteSheetEffect SpriteSheetEffectOf(const Particles::Definition& definition);

// Fills input for the runtime's live instances in order. transform is the emitter's (the recorded
// placement of the object); an instance with its own transform uses that instead for its axes.
void GatherSpriteSheetInput(const Particles::Definition& definition, const Particles::Runtime& runtime,
                            const Math::Transform::Value& transform, const CameraAxes& camera,
                            SpriteSheetInput& input);

// The live particles the input's active systems hold.
std::size_t SpriteSheetParticleCount(const SpriteSheetInput& input);

} // namespace Engine::FX
