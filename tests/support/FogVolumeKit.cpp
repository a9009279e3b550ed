/*
 * Builds each fog volume as a box object in the test world, hangs a light record on its graphic
 * tree slot and enters the object in the world's light list. SubVolume and Portal extend that
 * record later through LightOf, so they need objects that Volume returned.
 */
#include "support/FogVolumeKit.h"

#include "resources/Handles.h"

#include <bit>

namespace Karnwick::Testing {

vur::ziz::GameObject& FogVolumeKit::Volume(const std::array<float, 3>& position, float half, const FogValues& fog) {
    vur::ziz::GameObject& object =
        world_.Object().At(position[0], position[1], position[2]).Box({-half, -half, -half}, {half, half, half}).Enter();
    object.state.active = 1;
    // A deque that grows at its end leaves the earlier records where they are, so the raw pointers
    // in the objects' slots stay valid.
    Engine::Resource::LightNode& light = lights_.emplace_back();
    light.lightFlags = 0x200000 | 3 | (fog.fixed ? 0x4000 : 0);
    light.colour = fog.colour;
    light.nearDistance = fog.start;
    light.farDistance = fog.end;
    light.parameters[0] = fog.maximum;
    object.resourceSlots.graphicTree = &light;
    world_.World().lightList.push_back({&object, 0});
    volumes_.push_back(&object);
    return object;
}

// Clears the slots while the objects still exist; otherwise they would keep pointers to records
// that go with lights_.
FogVolumeKit::~FogVolumeKit() {
    for (vur::ziz::GameObject* volume : volumes_)
        volume->resourceSlots.graphicTree = nullptr;
}

Engine::Resource::LightNode& FogVolumeKit::LightOf(vur::ziz::GameObject& volume) {
    return static_cast<Engine::Resource::LightNode&>(*volume.resourceSlots.graphicTree);
}

void FogVolumeKit::SubVolume(vur::ziz::GameObject& volume, const std::array<float, 3>& at,
                             const std::array<float, 3>& min, const std::array<float, 3>& max) {
    Engine::Resource::LightNode::Placement& placement = LightOf(volume).transforms.emplace_back();
    // The minimum is stored as float bits in integer words, the maximum as plain floats: a minimum
    // of -1 becomes 0xBF800000.
    for (int i = 0; i < 3; ++i) {
        placement.words[i] = std::bit_cast<std::uint32_t>(min[i]);
        placement.values[i] = max[i];
    }
    placement.transform = Engine::Math::Transform::Value::Identity();
    placement.transform.SetTranslation({at[0], at[1], at[2]});
    placement.flags.hasTranslation = 1;
}

void FogVolumeKit::Portal(vur::ziz::GameObject& from, vur::ziz::GameObject& to, const std::array<float, 3>& position) {
    Engine::Resource::LightNode::Projector& portal = LightOf(from).projectors.emplace_back();
    portal.handle = Engine::Resource::References::AcquireByObject(&to);
    for (int i = 0; i < 3; ++i)
        portal.values[i] = std::bit_cast<std::uint32_t>(position[i]);
}

} // namespace Karnwick::Testing
