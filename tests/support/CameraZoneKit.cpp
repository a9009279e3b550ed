#include "support/CameraZoneKit.h"

#include "support/ByteWriter.h"

#include "world/components/camerazones/CameraZones.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"

#include <stdexcept>

namespace Karnwick::Testing {

namespace Effects = Engine::FX::ScreenEffects;
namespace Zones = Engine::World::Components;

RecordingScreenEffects::RecordingScreenEffects()
    : previous_(Effects::SetBackend(this)), inVolume_(Zones::InCameraVolume()),
      distanceList_(Zones::DistancePostFxList()) {
    Zones::InCameraVolume() = false;
}

RecordingScreenEffects::~RecordingScreenEffects() {
    Effects::SetBackend(previous_);
    Zones::InCameraVolume() = inVolume_;
    Zones::DistancePostFxList() = distanceList_;
}

namespace CameraZoneSections {
namespace {

void WriteRange(ByteWriter& out, const Zones::PostFxRange& range) {
    out.U16(range.effect.enabled ? 0x4 : 0);
    out.F32(range.threshold).F32(range.fadeIn).F32(range.fadeOut).F32(range.hold);
    if (range.effect.enabled) {
        const auto& c = range.effect.colour;
        // switch-on and flag bits, an ignored word, second step, first step, two ignored words
        out.U32((c[0] ? 1u : 0u) | (c[1] ? 4u : 0u)).U32(0).U32(c[3]).U32(c[2]).U32(0).U32(0);
    }
}

} // namespace

std::vector<std::uint8_t> Volume(float brightness, const std::vector<std::uint32_t>& keys) {
    ByteWriter out;
    out.U32(2).U16(0x100).F32(brightness).U32(static_cast<std::uint32_t>(keys.size()));
    for (std::uint32_t key : keys)
        out.U32(key);
    return out.Take();
}

std::vector<std::uint8_t> Boundary(std::uint8_t shape, std::uint8_t options, const Zones::PostFxRange& first,
                                   const Zones::PostFxRange& second, float extra) {
    ByteWriter out;
    out.U32(3).U8(shape).U8(options);
    WriteRange(out, first);
    WriteRange(out, second);
    out.F32(extra);
    return out.Take();
}

std::vector<std::uint8_t> Distance(float inner, float outer, std::uint32_t key, float brightness) {
    ByteWriter out;
    out.U32(1).U16(0x100).F32(inner).F32(outer).U32(key).F32(brightness);
    return out.Take();
}

} // namespace CameraZoneSections

CameraZoneKit::CameraZoneKit(WorldBuilder& world) : world_(world) {
    camera_ = &world_.Object(0).At(0, 0, 0).Enter().Get();
    world_.World().view.cameraObject = camera_;
    savedView_ = Engine::World::Session().viewWorld;
    Engine::World::Session().viewWorld = &world_.World();
}

CameraZoneKit::~CameraZoneKit() {
    for (vur::ziz::GameObject* object : zoneObjects_)
        if (Engine::World::Objects::IsLive(object))
            for (Zones::Modifier* m : object->modifiers)
                Zones::ReleaseZoneBlock(m);
    world_.World().view.cameraObject = nullptr;
    Engine::World::Session().viewWorld = savedView_;
}

vur::ziz::GameObject& CameraZoneKit::ZoneObject(std::uint32_t kind, const Engine::Math::Vec3& at,
                                                float half) {
    vur::ziz::GameObject& object = world_.Object(vur::ziz::ObjectFlags::Behaviour)
                                       .At(at.x, at.y, at.z)
                                       .Box({-half, -half, -half}, {half, half, half})
                                       .State(1) // listed
                                       .Enter();
    Zones::Modifier* m = Zones::NewModifier();
    m->kind = kind;
    m->owner = &object;
    object.modifiers.push_back(m);
    Zones::CopyZoneBlock(m, nullptr);
    zoneObjects_.push_back(&object);
    return object;
}

vur::ziz::GameObject& CameraZoneKit::Volume(const Engine::Math::Vec3& at, float half, float brightness) {
    vur::ziz::GameObject& object = ZoneObject(Zones::PostFxVolumeKind, at, half);
    VolumeOf(object).settings.brightness = brightness;
    VolumeOf(object).settings.brightnessPresent = 1;
    return object;
}

vur::ziz::GameObject& CameraZoneKit::Portal(vur::ziz::GameObject& a, vur::ziz::GameObject& b,
                                            const Engine::Math::Vec3& at, float half, std::uint32_t shape) {
    vur::ziz::GameObject& portal = ZoneObject(Zones::PostFxBoundaryKind, at, half);
    BoundaryOf(portal).shape = shape;
    for (vur::ziz::GameObject* owner : {&a, &b}) {
        Zones::PostFxVolume& volume = VolumeOf(*owner);
        volume.portals[volume.portalCount++] = &portal;
    }
    return portal;
}

vur::ziz::GameObject& CameraZoneKit::Distance(const Engine::Math::Vec3& at, vur::ziz::GameObject& target,
                                              float inner, float outer) {
    vur::ziz::GameObject& object = ZoneObject(Zones::DistancePostFxKind, at, 0.5f);
    Zones::DistancePostFx& record = DistanceOf(object);
    record.target = &target;
    record.innerRadius = inner;
    record.outerRadius = outer;
    return object;
}

Zones::Modifier& CameraZoneKit::ModifierOf(vur::ziz::GameObject& object) {
    for (Zones::Modifier* m : object.modifiers)
        if (m && m->kind >= Zones::PostFxVolumeKind && m->kind <= Zones::DistancePostFxKind)
            return *m;
    throw std::logic_error("object carries no zone modifier");
}

Zones::PostFxVolume& CameraZoneKit::VolumeOf(vur::ziz::GameObject& object) {
    return *Zones::PayloadAs<Zones::PostFxVolume>(ModifierOf(object));
}

Zones::PostFxBoundary& CameraZoneKit::BoundaryOf(vur::ziz::GameObject& object) {
    return *Zones::PayloadAs<Zones::PostFxBoundary>(ModifierOf(object));
}

Zones::DistancePostFx& CameraZoneKit::DistanceOf(vur::ziz::GameObject& object) {
    return *Zones::PayloadAs<Zones::DistancePostFx>(ModifierOf(object));
}

void CameraZoneKit::Look(const Engine::Math::Vec3& position, const Engine::Math::Vec3& view) {
    auto& m = camera_->worldTransform.matrix;
    m.SetTranslation(position);
    m.SetAxis(1, {-view.x, -view.y, -view.z});
}

Zones::CameraRecord CameraZoneKit::Camera() const {
    return Zones::BuildCameraRecord(world_.World());
}

void CameraZoneKit::Step(float dt) {
    const std::shared_ptr<vur::ziz::WorldContainer> worlds[] = {
        Engine::World::Containers::SharedFromPointer(&world_.World())};
    Zones::UpdateCameraZones(worlds, dt);
}

} // namespace Karnwick::Testing
