// One halo draw: what a kind-32 modifier's glow sprite is drawn with, made when the modifier is met and
// either drawn at once or kept in the renderer's halo queue until its container draws it.
#pragma once

#include "core/math/Transform.h"
#include "render/nodes/Flares.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct Modifier;
}
namespace Engine::Resource {
struct GraphicObject;
}

namespace Engine::Render::DX9 {

struct HaloDrawRecord {
    // The object the halo is drawn for (the modifier's context object, else its owner).
    vur::ziz::GameObject* object = nullptr;
    const World::Components::Modifier* modifier = nullptr;
    // The sprite: its size, flicker levels, texture, colour, render-mode word and alphas, and the image
    // (material) it is drawn with, which outlives the modifier.
    FlareParameters sprite;
    const Resource::GraphicObject* image = nullptr;
    // The world block: the transform stack's top when the record was made.
    Math::Transform::Value world = Math::Transform::Value::Identity();
    Math::Transform::Flags worldFlags;
    // The halo's place in the world block's space.
    Math::Vec3 position;
    std::uint32_t colour = 0xFFFFFFFFu;
};

} // namespace Engine::Render::DX9
