// Camera-zone fixtures: the screen effects and zone state for a test, the section writers of the zone
// kinds, and a kit that places post-FX volumes, portals, boundaries and distance zones in a builder's
// world and points its camera.
//
//   WorldBuilder world(1);
//   ZoneEffectsScope effects;                        // defaults, nothing claimed, camera in no volume
//   CameraZoneKit kit(world);
//   auto& a = kit.Volume({0, 0, 0}, 10, 0.2f);       // box of half size 10 around the origin
//   auto& b = kit.Volume({20, 0, 0}, 10, 0.8f);
//   kit.Portal(a, b, {10, 0, 0}, 2, /*shape=*/0);    // shared by both volumes, crossing along X
//   kit.Look({10, 0, 0}, {0, 0, 1});                 // camera on the portal plane, looking along Z
//   kit.Step(1.0f / 60.0f);                          // one zone pass over the displayed world
//   Engine::FX::ScreenEffects::GetParameter(8, 0);   // the brightness the zones set: about 0.5
#pragma once

#include "fx/ZoneSettings.h"
#include "support/ByteWriter.h"
#include "support/ScreenEffectsScope.h"
#include "support/WorldBuilder.h"
#include "world/components/camerazones/ZoneBlocks.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// For its lifetime the screen effects hold their defaults with nothing claimed (ScreenEffectsScope) and
// the camera is in no volume; it puts back the effects, the in-volume flag and the distance list.
class ZoneEffectsScope {
public:
    ZoneEffectsScope();
    ~ZoneEffectsScope();
    ZoneEffectsScope(const ZoneEffectsScope&) = delete;
    ZoneEffectsScope& operator=(const ZoneEffectsScope&) = delete;

private:
    ScreenEffectsScope effects_;
    bool inVolume_;
    std::vector<Engine::World::Components::DistancePostFxEntry> distanceList_;
};

// Section bytes of the zone kinds. Words the readers pass over are written as 0.
namespace CameraZoneSections {
// The zone-settings part under flag word F, section version V and kind (39 or 41) in the game: the parts
// of the settings that the flags, version and game select, in the readers' order.
void WriteSettings(ByteWriter& out, const Engine::FX::ScreenEffects::ZoneSettings& settings,
                   std::uint32_t flags, std::uint32_t version, std::uint32_t kind, int game);
// A flag word: one byte when `asByte`, else 16 bits.
void WriteFlags(ByteWriter& out, std::uint32_t flags, bool asByte);
// Kind 39: version, flag word, settings, the ignored word of versions below 2, the portal count and keys.
std::vector<std::uint8_t> Volume(const Engine::FX::ScreenEffects::ZoneSettings& settings, std::uint32_t flags,
                                 std::uint32_t version, int game, const std::vector<std::uint32_t>& keys);
// Kind 39 of version 2 with only the brightness part (flag 0x100).
std::vector<std::uint8_t> Volume(float brightness, const std::vector<std::uint32_t>& keys);
// Kind 40: shape, option bits and from version 2 the two ranges and the extra time. A range's flag word
// has 0x4 when its effect is enabled (its diffusion part follows) and the extra flags' passed-over words.
std::vector<std::uint8_t> Boundary(std::uint8_t shape, std::uint8_t options,
                                   const Engine::World::Components::PostFxRange& first,
                                   const Engine::World::Components::PostFxRange& second, float extra,
                                   std::uint32_t version = 3, int game = 1, std::uint32_t extraFlags = 0);
// Kind 41: version, flag word, the radii, the target's key and the settings.
std::vector<std::uint8_t> Distance(const Engine::FX::ScreenEffects::ZoneSettings& settings,
                                   std::uint32_t flags, std::uint32_t version, int game, float inner,
                                   float outer, std::uint32_t key);
// Kind 41 of version 1 with only the brightness part.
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
