// Camera-zone fixtures: a recording double of the screen effects, and a kit that places post-FX volumes,
// portals, boundaries and distance zones in a builder's world and points its camera.
//
//   WorldBuilder world(1);
//   RecordingScreenEffects effects;                  // defaults, nothing locked, records every blend
//   CameraZoneKit kit(world);
//   auto& a = kit.Volume({0, 0, 0}, 10);             // box of half size 10 around the origin
//   auto& b = kit.Volume({20, 0, 0}, 10);
//   kit.Portal(a, b, {10, 0, 0}, 2, /*shape=*/0);    // shared by both volumes, crossing along X
//   kit.Look({10, 0, 0}, {0, 0, 1});                 // camera on the portal plane, looking along Z
//   kit.Step(1.0f / 60.0f);                          // one zone pass over the displayed world
#pragma once

#include "fx/ScreenEffects.h"
#include "support/ScreenEffectsScope.h"
#include "support/WorldBuilder.h"
#include "world/components/camerazones/ZoneBlocks.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// Records the blends the zones ask of the screen effects. For its lifetime the effects hold their
// defaults with no effect locked; it puts back the backend, the screen effects (ScreenEffectsScope), the
// in-volume flag and the distance list it found.
class RecordingScreenEffects : public Engine::FX::ScreenEffects::Backend {
public:
    struct Blend {
        const Engine::FX::ScreenEffects::ZoneSettings* to;
        const Engine::FX::ScreenEffects::ZoneSettings* from;
        float x;
    };
    struct Range {
        Engine::FX::ScreenEffects::RangeEffect effect;
        float level;
    };
    struct Distance {
        const Engine::FX::ScreenEffects::ZoneSettings* settings;
        float weight;
    };
    RecordingScreenEffects();
    ~RecordingScreenEffects() override;
    RecordingScreenEffects(const RecordingScreenEffects&) = delete;
    RecordingScreenEffects& operator=(const RecordingScreenEffects&) = delete;

    void BlendBetweenZones(const Engine::FX::ScreenEffects::ZoneSettings& to,
                           const Engine::FX::ScreenEffects::ZoneSettings& from, float x) override {
        blends.push_back({&to, &from, x});
    }
    void ApplyPostFxRange(const Engine::FX::ScreenEffects::RangeEffect& effect, float level) override {
        ranges.push_back({effect, level});
    }
    void ApplyDistancePostFx(const Engine::FX::ScreenEffects::ZoneSettings& settings, float weight) override {
        distances.push_back({&settings, weight});
    }
    void Clear() {
        blends.clear();
        ranges.clear();
        distances.clear();
    }

    std::vector<Blend> blends;
    std::vector<Range> ranges;
    std::vector<Distance> distances;

private:
    ScreenEffectsScope effects_;
    Engine::FX::ScreenEffects::Backend* previous_;
    bool inVolume_;
    std::vector<Engine::World::Components::DistancePostFxEntry> distanceList_;
};

// Section bytes of the zone kinds.
namespace CameraZoneSections {
// Kind 39 of version 2 with only the brightness part (flag 0x100), then the portal count and keys.
std::vector<std::uint8_t> Volume(float brightness, const std::vector<std::uint32_t>& keys);
// Kind 40 of version 2: shape, option bits, the two ranges (each with its diffusion part when its effect
// is enabled) and the extra time.
std::vector<std::uint8_t> Boundary(std::uint8_t shape, std::uint8_t options,
                                   const Engine::World::Components::PostFxRange& first,
                                   const Engine::World::Components::PostFxRange& second, float extra);
// Kind 41 of version 1: the radii, the target's key and the brightness part.
std::vector<std::uint8_t> Distance(float inner, float outer, std::uint32_t key, float brightness);
} // namespace CameraZoneSections

class CameraZoneKit {
public:
    // Makes the builder's world the displayed world while the kit lives.
    explicit CameraZoneKit(WorldBuilder& world);
    ~CameraZoneKit();
    CameraZoneKit(const CameraZoneKit&) = delete;
    CameraZoneKit& operator=(const CameraZoneKit&) = delete;

    // An object entered into the world with a cube box of half size `half` at `at`, carrying one
    // modifier of the kind made as payload creation makes it; returns the object.
    vur::ziz::GameObject& ZoneObject(std::uint32_t kind, const Engine::Math::Vec3& at, float half);
    // A post-FX volume (kind 39) with its brightness part set to `brightness`.
    vur::ziz::GameObject& Volume(const Engine::Math::Vec3& at, float half, float brightness = 0.5f);
    // A boundary object (kind 40) of the shape, named as a portal by both volumes.
    vur::ziz::GameObject& Portal(vur::ziz::GameObject& a, vur::ziz::GameObject& b,
                                 const Engine::Math::Vec3& at, float half, std::uint32_t shape);
    // A distance post-FX owner (kind 41) aimed at the target.
    vur::ziz::GameObject& Distance(const Engine::Math::Vec3& at, vur::ziz::GameObject& target, float inner,
                                   float outer);

    Engine::World::Components::PostFxVolume& VolumeOf(vur::ziz::GameObject& object);
    Engine::World::Components::PostFxBoundary& BoundaryOf(vur::ziz::GameObject& object);
    Engine::World::Components::DistancePostFx& DistanceOf(vur::ziz::GameObject& object);
    Engine::World::Components::Modifier& ModifierOf(vur::ziz::GameObject& object);

    // Places the world's camera object at the position with the view vector (minus its second row).
    void Look(const Engine::Math::Vec3& position, const Engine::Math::Vec3& view);
    Engine::World::Components::CameraRecord Camera() const;
    // One zone pass over the builder's world.
    void Step(float dt);

private:
    WorldBuilder& world_;
    vur::ziz::GameObject* camera_ = nullptr;
    std::vector<vur::ziz::GameObject*> zoneObjects_;
    vur::ziz::WorldContainer* savedView_ = nullptr;
};

} // namespace Karnwick::Testing
