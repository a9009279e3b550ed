// The payloads that the renderers and the effects consume and the modifier code only makes, reads,
// copies, re-binds and releases: the shadow controller (kind 6), the generated surface controller
// (kind 23), the FX controller's selector records (kind 28), the mesh particle, halo, particle source
// and trail render controllers (kinds 30, 32, 44 and 46).
#pragma once

#include "core/math/Transform.h"
#include "fx/geometry/StrandState.h"
#include "render/nodes/PartTrail.h"
#include "resources/Handles.h"
#include "world/components/payloads/Burst.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Dissolve {
struct Controller;
}
namespace Engine::FX::PaletteFade {
struct Effect;
}

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::Render::ShadowControllers {

inline constexpr std::uint16_t NoTextureSlot = 0xFFFF;
inline constexpr std::uint32_t CaldrethShadowParameter = 0x34343434;

// The texture slot a shadow uses, for its owner and modifier. Freeing it gives the slot's use back and,
// when the owner's shadow modifier is still this one, leaves the owner without one.
struct SlotRecord {
    vur::ziz::GameObject* owner = nullptr;
    World::Components::Modifier* modifier = nullptr;
    std::uint16_t textureSlot = NoTextureSlot;

    SlotRecord() = default;
    SlotRecord(const SlotRecord&) = delete;
    SlotRecord& operator=(const SlotRecord&) = delete;
    ~SlotRecord();
};

// Shared: renderer snapshots hold it too.
struct Controller {
    std::uint32_t shadowParameter = 0;
    std::uint8_t flag = 1;
    std::unique_ptr<SlotRecord> slot;
    std::int32_t textureKey = -1;
    std::uint32_t spare = 0;
};

// Makes a new shared controller for the owner and the modifier: defaults, or the source's parameter
// word, flag, key and texture slot (one more use of the slot). The modifier takes it and becomes the
// owner's shadow modifier.
void CreateController(vur::ziz::GameObject* owner, World::Components::Modifier* modifier,
                      const Controller* source);

} // namespace Engine::Render::ShadowControllers

namespace Engine::World::Components {

struct PointEntry {
    std::uint32_t values[6] = {};
};

struct ColourEntry {
    std::uint32_t values[3] = {};
    std::uint32_t colours[2] = {};
};

struct SurfaceRunRecord {
    std::vector<std::uint32_t> lists[6];
    std::uint32_t value = 0;
};

// Kind 23: the effect controller whose parameters drive the strand geometry (fx/EffectParameters.h sets
// them by number). Its mode and the two mode-dependent values live in five words and the child slot.
struct GeneratedSurfaceController {
    // Mode, general value A (rows), general value B (columns), wander clock, strand count.
    std::uint32_t parameters[5] = {0, 1, 1, 1, 1};
    // Mode 4's value B: the child slot (engaged with slot 0 by default) and the use-target byte.
    std::optional<std::uint16_t> sourceIndex = std::uint16_t{0};
    std::uint8_t useTarget = 0;
    std::uint64_t value64 = 0;
    std::vector<PointEntry> points;
    std::vector<ColourEntry> colourList;
    // Parameters 0, 3 and 4: base reach, half width, width noise amplitude (stored as the bits given).
    float shape[3] = {1.0f, 0.1f, 0.0f};
    std::uint8_t transformPresent = 0;
    std::uint32_t extensionWords[4] = {};
    Math::Transform::Value transform = Math::Transform::Value::Identity();
    Math::Transform::Flags transformFlags;
    std::uint8_t optionFlags[13] = {}; // the strand option bytes
    // Parameters 1, 2, 6, 7, 8, 9, 11 and 12: the reach, jitter and alpha noise amplitudes and frequencies.
    float noise[8] = {};
    float widthNoiseFrequency = 0.0f;                         // parameter 5
    float baseAlpha = 1.0f;                                   // parameter 10
    std::uint32_t colours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0}; // parameters 13 to 15: start, end, cap
    // Read after the graphic key; FindModifierEntry matches it, and a non-zero value keeps the spawn fades
    // of effect sets from using this controller.
    std::uint32_t controllerId = 0;
    std::uint8_t enabled = 1;
    float effectTime = 0.0f; // the strand geometry's clock, restarted from the effects clock
    // Run-time state of the effects' step.
    std::vector<std::uint8_t> runList; // entries of 28 bytes
    std::uint32_t runValues[4] = {};
    SurfaceRunRecord runRecords[2];
    // The strands and quads the renderers ask for (fx/geometry/Strands.h).
    FX::EffectGeometry::StrandState strands;
};

GeneratedSurfaceController* CreateEffectController();
// A copy of every field and list of the source, run-time records included.
void CopyEffectController(GeneratedSurfaceController& out, const GeneratedSurfaceController& source);
// What copying for a spawned object clears: enabled again, run-time list and values emptied, the first
// four lists of each run-time record emptied.
void ClearEffectRunState(GeneratedSurfaceController& controller);

// Kind 28's selector records.
struct FxSelectorA {
    std::uint32_t selector = 0;
    std::uint32_t subKind = 0;
    std::uint64_t reserved = 0;
    std::shared_ptr<FX::Dissolve::Controller> dissolve;
    std::uint32_t values[4] = {};
    std::uint32_t value5 = 0;
    std::uint32_t value6 = 0;
    std::uint8_t firstFlag = 0;
    std::uint32_t value7 = 0;
    std::uint8_t secondFlag = 0;
    // Set by scripts for the effect's renderer: the numbered parameter block, the source object, a matrix
    // (four rows of four) with its flag word and mode byte, and an extra value.
    std::array<std::uint32_t, 36> parameterBlock{};
    Resource::References::HandlePtr source;
    std::array<float, 16> matrix{};
    std::uint32_t matrixFlags = 0;
    std::uint8_t matrixMode = 0;
    std::uint32_t extraValue = 0;
};

struct FxSelectorB {
    std::uint32_t selector = 0;
    std::uint32_t values[2] = {};
};

// Kind 28: record A is made at creation (a sub-kind 0 section gives it its dissolve); a section of
// sub-kind 1, 3, 4 or 5 replaces it by record C (the burst), B or D (the palette fade,
// fx/render_effects/PaletteFade.h).
struct FxController {
    FxController();
    ~FxController();
    std::unique_ptr<FxSelectorA> a;
    std::unique_ptr<FxSelectorB> b;
    std::unique_ptr<FX::Burst::Record> c;
    std::unique_ptr<FX::PaletteFade::Effect> d;
};

// Kind 30.
struct MeshParticleController {
    std::uint32_t optionBits = 0;
    std::uint32_t parameter = 0;
    std::shared_ptr<std::vector<std::uint16_t>> vertices;
};

// Makes the kind-30 payload (a copy of the source's option bits and parameter and a share of its vertex
// list, or empty) in place of the modifier's previous one.
void CreateKind30Payload(Modifier* modifier, const MeshParticleController* source);

// Kind 32; fields numbered 1 to 11.
struct HaloController {
    std::uint32_t mode = 0;
    std::uint8_t flag = 1;
    std::uint8_t pad[3] = {};
    std::uint32_t field3 = 0x3E99999Au; // 0.3f
    std::uint32_t field4 = 0x40800000u; // 4.0f
    std::uint32_t field5 = 0;
    std::uint32_t field6 = 0;
    std::uint32_t field7 = 0;
    std::uint32_t field8 = 0x437F0000u;  // 255.0f
    std::uint32_t field9 = 0x437F0000u;  // 255.0f
    std::uint32_t field10 = 0x3F800000u; // 1.0f
    std::int32_t graphicKey = -1;
};

// Kind 44.
struct ParticleSourceController {
    std::uint32_t firstPair[2] = {};
    std::uint8_t firstFlag = 0;
    std::uint32_t secondPair[2] = {};
    std::uint8_t secondFlag = 0;
    Resource::References::HandlePtr source;
    float running[2] = {};
    float elapsed = 0.0f;
    std::uint8_t fired = 0;
};

// Kind 46; fields numbered 1 to 19. The trail of a part: the numbered fields as the section gives them, and
// the part trail they are placed into (PlaceTrailFields) when the section is read: 2 to 4 the attach point
// (float bits), 5 the capacity, 8 the head length, 9 and 10 the start half width and colour, 11 the middle
// index, 13 and 14 the middle half width and colour, 15 the tail length, 16 and 17 the end half width and
// colour. Fields 6 and 7 (head and count), the point list and field 19 (reset) are the trail's own ring
// state; fields 1 and 12 are kept and not read by the trail.
struct TrailRenderFx {
    TrailRenderFx();

    std::uint32_t field1 = 0;
    std::uint32_t fields2to4[3] = {};
    std::uint32_t field5 = 4;
    std::uint32_t field8 = 0x3DCCCCCDu;  // 0.1f
    std::uint32_t field9 = 0x3D4CCCCDu;  // 0.05f
    std::uint32_t field10 = 0xFFFFFFFFu; // colour
    std::uint32_t field11 = 1;
    std::uint32_t field12 = 0x3DCCCCCDu;
    std::uint32_t field13 = 0x3D4CCCCDu;
    std::uint32_t field14 = 0x80808080u; // colour
    std::uint32_t field15 = 0x3DCCCCCDu;
    std::uint32_t field16 = 0x3D4CCCCDu;
    std::uint32_t field17 = 0;
    std::uint32_t version = 0; // field 18
    // Head (field 6) 0, count (field 7) 0, no points, reset (field 19) 1.
    vur::ziz::PartTrail trail;
};

// The numbered fields into the trail's fields of the same roles; the ring state stays.
void PlaceTrailFields(TrailRenderFx& payload);
// What a copy for a spawned object starts from: no points, head and count 0, reset 1.
void ClearTrailRing(vur::ziz::PartTrail& trail);

} // namespace Engine::World::Components
