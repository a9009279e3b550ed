/*
 * Builds four objects in a row along X, each carrying a single modifier section: two neighbouring
 * volumes, the portal they share and a separate boundary. ZoneObject wraps a section's bytes in a
 * modifier chain, and the caller stores the finished object under its key. The volumes refer to
 * the portal by key alone, so that key must match the one the portal is stored under. Only the
 * object list is filled.
 */
#include "support/CameraZoneKit.h"
#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"

namespace Karnwick::Testing {

namespace {

namespace C = Engine::World::Components;

GaoWriter ZoneObject(const char* name, float x, float half, std::uint32_t kind,
                     const std::vector<std::uint8_t>& section) {
    GaoWriter gao = DemoPlacedObject(name, x, DemoCameraZoneY, 0.0f);
    // The box is relative to the object's position: the lower volume, centred at -50 with half 10,
    // spans x -60 to -40.
    gao.box = {-half, -half, -half, half, half, half};
    gao.mask = 0x2000; // carries modifiers
    gao.modifierFlag = 1;
    ModifierChainWriter chain(false, DemoGame);
    chain.Section(kind, section);
    gao.modifierChain = chain.Bytes();
    return gao;
}

} // namespace

DemoContent DemoCameraZoneContent() {
    DemoContent content;
    // Two volumes side by side along X share the portal on the plane between them; the boundary stands
    // apart, firing its first range for a camera that crosses it from the negative side.
    const C::PostFxRange none{};
    C::PostFxRange flash{0.0f, 0.25f, 0.5f, 0.25f, 1, {{1, 0, 6, 3}, 1}};
    content.objects.push_back(
        {DemoLowerVolumeKey, ZoneObject("lower post-FX volume", DemoPortalX - 10.0f, 10.0f, 39,
                                        CameraZoneSections::Volume(0.25f, {DemoPortalKey}))
                                 .Bytes()});
    content.objects.push_back(
        {DemoUpperVolumeKey, ZoneObject("upper post-FX volume", DemoPortalX + 10.0f, 10.0f, 39,
                                        CameraZoneSections::Volume(0.75f, {DemoPortalKey}))
                                 .Bytes()});
    // Same kind as the boundary below, but without ranges. Its half size of 2 covers x -42 to -38,
    // so it reaches into both volumes.
    content.objects.push_back({DemoPortalKey, ZoneObject("post-FX portal", DemoPortalX, 2.0f, 40,
                                                         CameraZoneSections::Boundary(0, 0, none, none, 0.0f))
                                                  .Bytes()});
    content.objects.push_back(
        {DemoBoundaryKey, ZoneObject("post-FX boundary", DemoBoundaryX, 1.0f, 40,
                                     CameraZoneSections::Boundary(0, 0x1, flash, none, 0.5f))
                              .Bytes()});
    return content;
}

} // namespace Karnwick::Testing
