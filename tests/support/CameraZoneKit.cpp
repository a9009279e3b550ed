/*
 * Feeds zone tests in two ways: as section bytes for the readers, and as live zone objects in a
 * test world. The section functions for volumes and distance zones frame one shared settings
 * writer, which picks its parts by flag, version, kind and game. The kit writes no bytes:
 * ZoneObject makes the object and its payload, and the typed accessors then fill that payload in
 * place. The kit and ZoneEffectsScope both change state that outlives a test, so their destructors
 * put the earlier values back.
 */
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

// The flag and the list are copied before the flag is cleared, so the destructor can restore what
// was there before the test.
ZoneEffectsScope::ZoneEffectsScope()
    : inVolume_(Zones::InCameraVolume()), distanceList_(Zones::DistancePostFxList()) {
    Zones::InCameraVolume() = false;
}

ZoneEffectsScope::~ZoneEffectsScope() {
    Zones::InCameraVolume() = inVolume_;
    Zones::DistancePostFxList() = distanceList_;
}

namespace CameraZoneSections {
namespace {

// Switch-on and flag bits, an ignored word, second step, first step, two ignored words.
void WriteDiffusion(ByteWriter& out, const std::uint8_t (&d)[4]) {
    // The last two bytes go out in reverse order: {1, 1, 2, 3} becomes the words 5, 0, 3, 2, 0, 0.
    out.U32((d[0] ? 1u : 0u) | (d[1] ? 4u : 0u)).U32(0).U32(d[3]).U32(d[2]).U32(0).U32(0);
}

void Zeros(ByteWriter& out, int words) {
    for (int i = 0; i < words; ++i)
        out.U32(0);
}

void WriteRange(ByteWriter& out, const Zones::PostFxRange& range, std::uint32_t version, int game,
                std::uint32_t extraFlags) {
    // Bit 0x4 follows the enabled state, so the flag word and the diffusion part written below
    // agree. An enabled range with extra flag 0x80 at version 3 has flags 0x84 and takes 2 + 16 +
    // 24 + 4 = 46 bytes.
    const std::uint32_t flags = (range.effect.enabled ? 0x4u : 0u) | extraFlags;
    const bool third = game == 2;
    WriteFlags(out, flags, version <= 2);
    out.F32(range.threshold).F32(range.fadeIn).F32(range.fadeOut).F32(range.hold);
    if (flags & 0x4)
        WriteDiffusion(out, range.effect.colour);
    if (flags & 0x80)
        Zeros(out, 1);
    // The optional words do not follow the order of the bits: 0x400 comes before 0x100. In the
    // third game 0x400 counts from version 4 and 0x800 from version 5; elsewhere neither adds
    // words.
    if (third && version > 3 && (flags & 0x400))
        Zeros(out, 2);
    if (flags & 0x100)
        Zeros(out, 1);
    if (third && version >= 5 && (flags & 0x800))
        Zeros(out, 3);
}

} // namespace

void WriteFlags(ByteWriter& out, std::uint32_t flags, bool asByte) {
    if (asByte)
        out.U8(static_cast<std::uint8_t>(flags));
    else
        out.U16(static_cast<std::uint16_t>(flags));
}

// The order of the statements is the byte order, and it differs from the bit order: 0x8 is written
// before 0x4, and 0x400 before 0x100. A flag that the game or version does not support stays in
// the flag word but adds no bytes here.
void WriteSettings(ByteWriter& out, const Effects::ZoneSettings& s, std::uint32_t f, std::uint32_t v,
                   std::uint32_t kind, int game) {
    const bool third = game == 2;
    const bool list = kind == 39;
    // Packed with the first element in the lowest byte: {1, 2, 3} becomes 0x00030201.
    if (f & 0x1)
        out.U32(s.burn[0] | s.burn[1] << 8 | s.burn[2] << 16);
    // The fourth byte is widened to unsigned before the shift, as 0x80 or more shifted by 24 would
    // reach the sign bit of an int.
    if (f & 0x2)
        out.U32(s.highlight[0] | s.highlight[1] << 8 | s.highlight[2] << 16 |
                static_cast<std::uint32_t>(s.highlight[3]) << 24);
    if (f & 0x8)
        out.U32(s.smartBlur);
    if (f & 0x4)
        WriteDiffusion(out, s.diffusion);
    if (f & 0x10) {
        // Elements 0 and 3 go out as floats, the others cut to whole numbers. The order in the
        // section is 0, 4, 5, 3, 2, 1, so an index in the array is not a position in the bytes.
        const auto whole = [&s](int i) { return static_cast<std::uint32_t>(s.monochrome[i]); };
        out.F32(s.monochrome[0]).U32(whole(4)).U32(whole(5)).F32(s.monochrome[3]).U32(whole(2)).U32(whole(1));
    }
    for (const std::uint32_t bit : {0x20u, 0x40u, 0x80u}) {
        if (!(f & bit))
            continue;
        Zeros(out, 1);
        // In the third game 0x40 has a second word, from version 5 in kind 39 but from version 3
        // otherwise. At version 4 a volume therefore gets one word and a distance zone two.
        if (bit == 0x40u && third && ((list && v >= 5) || (!list && v >= 3)))
            Zeros(out, 1);
    }
    if (third && list && v > 3 && (f & 0x400))
        Zeros(out, 2);
    if (f & 0x100)
        out.F32(s.brightness);
    // The version gates are again one lower or more outside kind 39: nine words from version 3
    // there, from version 2 otherwise.
    if (third && (f & 0x200) && ((list && v >= 3) || (!list && v >= 2)))
        Zeros(out, 9);
    if (third && ((list && v >= 6) || (!list && v >= 4)) && (f & 0x800))
        out.F32(s.fog[0]).F32(s.fog[1]).F32(s.fog[2]);
}

std::vector<std::uint8_t> Volume(const Effects::ZoneSettings& settings, std::uint32_t flags,
                                 std::uint32_t version, int game, const std::vector<std::uint32_t>& keys) {
    ByteWriter out;
    out.U32(version);
    // Version 0 keeps just the low byte of the flags, while WriteSettings goes by the full value,
    // so pass it no bits above 0xFF.
    WriteFlags(out, flags, version == 0);
    WriteSettings(out, settings, flags, version, 39, game);
    if (version < 2)
        Zeros(out, 1);
    out.U32(static_cast<std::uint32_t>(keys.size()));
    for (std::uint32_t key : keys)
        out.U32(key);
    return out.Take();
}

std::vector<std::uint8_t> Volume(float brightness, const std::vector<std::uint32_t>& keys) {
    Effects::ZoneSettings settings;
    settings.brightness = brightness;
    // Version 2 needs no ignored word, so without keys this gives 4 + 2 + 4 + 4 = 14 bytes, and
    // each key adds 4.
    return Volume(settings, 0x100, 2, 1, keys);
}

std::vector<std::uint8_t> Boundary(std::uint8_t shape, std::uint8_t options, const Zones::PostFxRange& first,
                                   const Zones::PostFxRange& second, float extra, std::uint32_t version,
                                   int game, std::uint32_t extraFlags) {
    ByteWriter out;
    out.U32(version).U8(shape);
    // Below version 2 the section ends after the shape, at 5 bytes; the options, both ranges and
    // the extra time are dropped.
    if (version >= 2) {
        out.U8(options);
        WriteRange(out, first, version, game, extraFlags);
        WriteRange(out, second, version, game, extraFlags);
        out.F32(extra);
    }
    return out.Take();
}

std::vector<std::uint8_t> Distance(const Effects::ZoneSettings& settings, std::uint32_t flags,
                                   std::uint32_t version, int game, float inner, float outer,
                                   std::uint32_t key) {
    ByteWriter out;
    out.U32(version);
    WriteFlags(out, flags, version == 0);
    // Radii and key have a fixed size and stand before the settings here, whereas a volume's keys
    // follow them.
    out.F32(inner).F32(outer).U32(key);
    WriteSettings(out, settings, flags, version, 41, game);
    return out.Take();
}

std::vector<std::uint8_t> Distance(float inner, float outer, std::uint32_t key, float brightness) {
    Effects::ZoneSettings settings;
    settings.brightness = brightness;
    return Distance(settings, 0x100, 1, 1, inner, outer, key);
}

} // namespace CameraZoneSections

// Holds a reference to the builder, which must outlive the kit because the destructor still
// reaches into its world.
CameraZoneKit::CameraZoneKit(WorldBuilder& world) : world_(world) {
    camera_ = &world_.Object(0).At(0, 0, 0).Enter().Get();
    world_.World().view.cameraObject = camera_;
    savedView_ = Engine::World::Session().viewWorld;
    Engine::World::Session().viewWorld = &world_.World();
}

CameraZoneKit::~CameraZoneKit() {
    // A test may have destroyed zone objects in the meantime, so the registry is asked before an
    // object's modifier list is read.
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
    // The kind is what ModifierOf searches for later, and the zone block is the payload the typed
    // accessors return. Recording the object lets the destructor release that block.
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
    // The value and its presence mark are set together, like flag 0x100 and its float in a
    // section.
    VolumeOf(object).settings.brightnessPresent = 1;
    return object;
}

vur::ziz::GameObject& CameraZoneKit::Portal(vur::ziz::GameObject& a, vur::ziz::GameObject& b,
                                            const Engine::Math::Vec3& at, float half, std::uint32_t shape) {
    vur::ziz::GameObject& portal = ZoneObject(Zones::PostFxBoundaryKind, at, half);
    BoundaryOf(portal).shape = shape;
    for (vur::ziz::GameObject* owner : {&a, &b}) {
        Zones::PostFxVolume& volume = VolumeOf(*owner);
        // Appends at the current count, so one volume can take part in several portals, kept in
        // call order.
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

// Relies on the three zone kinds being consecutive, 39 to 41, and returns the first match. Null
// entries are skipped; an object without a zone modifier throws, as a reference cannot stand for
// "none".
Zones::Modifier& CameraZoneKit::ModifierOf(vur::ziz::GameObject& object) {
    for (Zones::Modifier* m : object.modifiers)
        if (m && m->kind >= Zones::PostFxVolumeKind && m->kind <= Zones::DistancePostFxKind)
            return *m;
    throw std::logic_error("object carries no zone modifier");
}

// ModifierOf accepts all three zone kinds, so the caller must pick the accessor that fits the
// object's kind.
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
    // The row holds the reversed view: looking along {0, 0, 1} stores {0, 0, -1}. The other rows
    // keep their values.
    m.SetAxis(1, {-view.x, -view.y, -view.z});
}

Zones::CameraRecord CameraZoneKit::Camera() const {
    return Zones::BuildCameraRecord(world_.World());
}

void CameraZoneKit::Step(float dt) {
    // The pass takes a list of shared pointers, so the builder's world is wrapped as a list of one
    // that lives until the pass ends.
    const std::shared_ptr<vur::ziz::WorldContainer> worlds[] = {
        Engine::World::Containers::SharedFromPointer(&world_.World())};
    Zones::UpdateCameraZones(worlds, dt);
}

} // namespace Karnwick::Testing
