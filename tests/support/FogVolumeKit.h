// Fog volumes in a WorldBuilder world: active objects of the light list whose light record is an enabled
// kind-3 light, with optional sub-volumes and portals. The kit owns the light records; make it after the
// builder so that it goes first.
//
//   WorldBuilder world;
//   FogVolumeKit fog(world);
//   vur::ziz::GameObject& room = fog.Volume({0, 0, 0}, 10, {0x00112233, 5, 50, 0.75f});
//   fog.SubVolume(room, {20, 0, 0}, {-1, -1, -1}, {1, 1, 1});   // a box around (20, 0, 0)
//   fog.Portal(hall, room, {4, 0, 0});
#pragma once

#include "resources/GraphicObjects.h"
#include "support/WorldBuilder.h"

#include <array>
#include <cstdint>
#include <deque>

namespace Karnwick::Testing {

struct FogValues {
    std::uint32_t colour = 0x00FF8040; // 0xAARRGGBB as the light stores it
    float start = 5.0f;
    float end = 50.0f;
    float maximum = 1.0f;
    bool fixed = false;
};

class FogVolumeKit {
public:
    explicit FogVolumeKit(WorldBuilder& world) : world_(world) {}
    // The volumes let go of the kit's light records.
    ~FogVolumeKit();
    FogVolumeKit(const FogVolumeKit&) = delete;
    FogVolumeKit& operator=(const FogVolumeKit&) = delete;

    // A cube of half-size half around the position.
    vur::ziz::GameObject& Volume(const std::array<float, 3>& position, float half, const FogValues& fog);
    // A box (minimum and maximum in its frame) in a frame translated to the point.
    void SubVolume(vur::ziz::GameObject& volume, const std::array<float, 3>& at, const std::array<float, 3>& min,
                   const std::array<float, 3>& max);
    // A portal of from's volume leading to to's, at the position.
    void Portal(vur::ziz::GameObject& from, vur::ziz::GameObject& to, const std::array<float, 3>& position);
    Engine::Resource::LightNode& LightOf(vur::ziz::GameObject& volume);

private:
    WorldBuilder& world_;
    std::deque<Engine::Resource::LightNode> lights_;
    std::deque<vur::ziz::GameObject*> volumes_;
};

} // namespace Karnwick::Testing
