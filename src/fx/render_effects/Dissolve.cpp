/*
 * Advances a dissolve, one Step call at a time, through the states kept in Controller: a requested
 * start, the timed dissolve, and an ending that ramps the third emitter's force field and then
 * switches it off. The state tests in Step run in order, so a phase that finishes can hand over to
 * the next within the same call. Progress drives the shadow, the element alpha and the level that
 * moves the sparks, and Step closes by passing an intensity to FadePalettes whatever the state.
 * Copy clones a controller in mid-run and gives it emitters of its own, which the destructor
 * destroys.
 */
#include "fx/render_effects/Dissolve.h"

#include "core/AppState.h"
#include "fx/Particles.h"
#include "fx/effectsets/Controller.h"
#include "fx/particles/DefinitionCopies.h"
#include "fx/particles/Emit.h"
#include "fx/particles/Runtime.h"
#include "fx/render_effects/ObjectParts.h"
#include "fx/render_effects/PaletteFade.h"
#include "render/Material.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/ObjectReset.h"

#include <algorithm>
#include <cmath>

namespace Engine::FX::Dissolve {
namespace {

using Particles::FlagByte;

constexpr std::uint32_t Translucent = RenderEffects::ElementTranslucent;
constexpr std::uint32_t CopyPaused = 0x10000000;
constexpr std::uint32_t SpiralField = 1;

// Null for an empty slot, an object no longer live or one without a definition, so each caller
// tests the result.
Particles::Definition* DefinitionOfEmitter(const Controller& c, int i) {
    vur::ziz::GameObject* emitter = EmitterObject(c.emitters[i]);
    return emitter ? Particles::DefinitionOf(emitter) : nullptr;
}

// The elements that follow the dissolve: the first firstPalette + 4 material children and child
// secondPalette. A negative alpha leaves the alpha byte alone.
void SetDissolveElements(const Controller& c, vur::ziz::GameObject* a, std::int32_t alpha,
                         std::uint32_t flags) {
    Resource::ListNode* list = RenderEffects::VisualList(a);
    if (!list)
        return;
    const auto change = [&](std::size_t i) {
        if (Render::MaterialLayer* element = RenderEffects::FirstElement(*list, i)) {
            if (alpha >= 0)
                element->alpha = static_cast<std::uint8_t>(alpha);
            element->layerFlags |= flags;
        }
    };
    // The sum is taken in 64 bits because firstPalette is an unchecked value from the section and
    // adding 4 could overflow 32 bits. With firstPalette 2 and ten children the loop covers 0 to
    // 5; a value below -4 gives an empty loop.
    const std::int64_t group = std::min<std::int64_t>(static_cast<std::int64_t>(list->children.size()),
                                                      static_cast<std::int64_t>(c.firstPalette) + 4);
    for (std::int64_t i = 0; i < group; ++i)
        change(static_cast<std::size_t>(i));
    // A child that also lies in the group above is changed twice with the same result. The default
    // of -1 means there is no second palette.
    if (c.secondPalette >= 0 && static_cast<std::size_t>(c.secondPalette) < list->children.size())
        change(static_cast<std::size_t>(c.secondPalette));
}

void Start(Controller& c, vur::ziz::GameObject* a, vur::ziz::GameObject* b, float dt,
           const std::uint32_t* shadow) {
    c.state = Dissolving;
    // StepDissolving runs in the same step and adds dt back, so the first dissolve step sees a
    // clock of exactly 0.
    c.clock = -dt;
    for (Spark& spark : c.sparks)
        spark = Spark{};
    // One spark leaves the start bone for each link in use, at most 7 of the 15 slots, which were
    // all freed just above.
    if (c.bones && c.startBone >= 0 && static_cast<std::size_t>(c.startBone) < c.bones->size())
        for (std::uint32_t link = 0; link < LinkCount; ++link)
            if ((*c.bones)[static_cast<std::size_t>(c.startBone)].links[link] != NoBone)
                StartSpark(c, b, static_cast<std::uint32_t>(c.startBone), link);
    for (int i = 0; i < EmitterCount; ++i)
        if (vur::ziz::GameObject* emitter = EmitterObject(c.emitters[i]))
            Particles::ConfigureOwnedSystem(emitter, a, i == 2, c.noFinalBurst != 0, c.emitFlag != 0);
    // The top byte is kept as the starting point of the shadow fade, since StepDissolving
    // overwrites the colour from its first step on.
    if (shadow)
        c.savedShadowAlpha = static_cast<std::uint8_t>(*shadow >> 24);
}

// Called on each step once the level is full; the ForceFieldOn test makes the setup happen once.
// The field starts with zero strength, and StepEnding raises it later.
void FinalBurst(Controller& c) {
    vur::ziz::GameObject* emitter = EmitterObject(c.emitters[2]);
    vur::ziz::GameObject* target = EmitterObject(c.burstTarget);
    Particles::Definition* d = emitter ? Particles::DefinitionOf(emitter) : nullptr;
    if (!target || !d || d->Flag(FlagByte::ForceFieldOn))
        return;
    d->SetFlag(FlagByte::ForceFieldOn, true);
    d->forceField.type = SpiralField;
    d->forceField.centre = Resource::References::AcquireByObject(target);
    d->forceField.frame = c.useBurstTransform ? c.burstTransform : target->worldTransform.matrix;
    d->forceField.strength = 0.0f;
    d->forceField.second = 0.0f;
    if (const std::shared_ptr<Particles::Runtime> runtime = Particles::GetRuntime(emitter))
        Particles::RebindParticles(*d, runtime, true);
    d->SetFlag(FlagByte::OwnedSource, false);
}

float StepDissolving(Controller& c, vur::ziz::GameObject* a, vur::ziz::GameObject* b, float dt,
                 std::uint32_t* shadow) {
    c.clock += dt;
    // A duration of zero or less counts as finished at once, which also avoids the division.
    const float p = c.duration > 0.0f ? std::min(c.clock / c.duration, 1.0f) : 1.0f;
    if (shadow) {
        // The same byte goes into all four channels. A saved alpha of 200 at p = 0.25 gives 150,
        // or 0x96, and the colour becomes 0x96969696.
        const auto byte = static_cast<std::uint32_t>(std::trunc((1.0f - p) * c.savedShadowAlpha)) & 0xFFu;
        *shadow = byte * 0x01010101u;
    }
    const float j = 255.0f * p;
    // levelOffset lets the sparks run ahead of the element fade. With an offset of 51 the level is
    // full at j = 204, which is 80% of the duration, and the final burst can begin there.
    const float level = std::min(255.0f, j + c.levelOffset);
    for (Spark& spark : c.sparks)
        if (spark.active)
            MoveSpark(c, spark, b, level);
    EmitAtSparks(c, b, dt);
    const float alpha = std::trunc(j);
    // At p = 0.5 the elements get alpha 127. A negative dt can push the clock below zero; the
    // alpha byte is then left as it was.
    SetDissolveElements(c, a, alpha >= 0.0f ? static_cast<std::int32_t>(std::min(alpha, 255.0f)) : -1,
                        Translucent);
    if (j + c.levelOffset >= 255.0f && !c.noFinalBurst)
        FinalBurst(c);
    // c.intensity still holds the previous step's final value here, so once that has ended at zero
    // the value returned is zero too.
    const float intensity = c.intensity != 0.0f ? std::max(0.0f, 1.0f - c.clock / c.dimTime) : 0.0f;
    if (p >= 1.0f)
        c.state = EndingBegins;
    return intensity;
}

void BeginEnding(Controller& c, vur::ziz::GameObject* a, float dt) {
    SetDissolveElements(c, a, 255, Translucent | RenderEffects::ElementOpaque);
    for (int i = 0; i < EmitterCount; ++i)
        if (Particles::Definition* d = DefinitionOfEmitter(c, i)) {
            // From here on the emitters are wound down: all three get both flags, but the source
            // handle is dropped for the first two only.
            d->SetFlag(FlagByte::SourceAttached, true);
            d->SetFlag(FlagByte::BudgetLimited, true);
            if (i < 2)
                d->sourceHandle.reset();
        }
    c.state = Ending;
    c.fadeOutClock = -dt;
}

void StepEnding(Controller& c, float dt) {
    // Stays set after the state returns to Idle, so StepFlicker keeps the intensity at zero once
    // the dissolve is over.
    c.fadingOut = 1;
    c.fadeOutClock += dt;
    const float e = c.fadeOutClock / c.fadeOutDuration;
    if (e > 1.0f) {
        c.state = Idle;
        // A zero token marks a slot without an owned copy. The copies are hidden here and stay in
        // existence until the destructor runs.
        for (std::uint32_t token : c.ownedEmitterTokens)
            if (vur::ziz::GameObject* copy =
                    token ? World::Objects::LivePointer(World::Objects::FromToken(token)) : nullptr)
                copy->state.hidden = 1;
    }
    if (Particles::Definition* d = DefinitionOfEmitter(c, 2)) {
        // Both values grow with e at first: e = 0.1 gives 2.5 and 1.5. From e = 0.15 on they hold
        // at 2.5 and 1.5 until e passes 1 and the field is switched off.
        d->forceField.strength = e < 0.15f ? e * 25.0f : 2.5f;
        d->forceField.second = e < 0.15f ? e * 15.0f : 1.5f;
        if (e > 1.0f)
            d->SetFlag(FlagByte::ForceFieldOn, false);
    }
}

} // namespace

// Copy stores the tokens of the emitters it spawned; emitters known only through a handle are not
// destroyed here.
Controller::~Controller() {
    for (std::uint32_t& token : ownedEmitterTokens)
        EffectSets::DestroySpawned(token);
}

void Step(Controller& c, vur::ziz::GameObject* a, vur::ziz::GameObject* b, float dt) {
    // A non-finite dt would stay in the clocks for good, because each step adds to the previous
    // value.
    if (Core::CurrentGame() != 0 || !std::isfinite(dt))
        return;
    std::uint32_t* shadow = PaletteFade::FindShadowColor(b);
    if (c.state == StartRequested)
        Start(c, a, b, dt, shadow);
    float intensity = 1.0f;
    if (c.state == Dissolving)
        intensity = StepDissolving(c, a, b, dt, shadow);
    if (c.state == EndingBegins)
        BeginEnding(c, a, dt);
    if (c.state == Ending)
        StepEnding(c, dt);
    if (c.state == EndingBegins || c.state == Ending)
        intensity = 0.0f;
    // Comes after StepEnding so that these fixed values replace the ramp written there.
    if (c.noFinalBurst)
        if (Particles::Definition* d = DefinitionOfEmitter(c, 2); d && d->Flag(FlagByte::ForceFieldOn)) {
            d->forceField.strength = -2.0f;
            d->forceField.second = -0.2f;
        }
    FadePalettes(c, a, intensity, dt);
}

// The copy constructor is deleted, so a field added to Controller has to be added here by hand, or
// copies silently start with its default.
std::shared_ptr<Controller> Copy(const Controller& s) {
    auto copy = std::make_shared<Controller>();
    Controller& c = *copy;
    c.glowRiseTime = s.glowRiseTime, c.glowHoldTime = s.glowHoldTime, c.glowFalloff = s.glowFalloff;
    c.dimTime = s.dimTime, c.brightenTime = s.brightenTime;
    c.flickerRate = s.flickerRate, c.flickerAmplitude = s.flickerAmplitude, c.flickerPhase = s.flickerPhase;
    c.glowBand = s.glowBand, c.glowColor = s.glowColor;
    c.firstPalette = s.firstPalette, c.secondPalette = s.secondPalette;
    c.glowPhase = s.glowPhase, c.dimPhase = s.dimPhase;
    c.glowLevel = s.glowLevel, c.glowClock = s.glowClock, c.dimClock = s.dimClock;
    c.flickerTime = s.flickerTime, c.flickerDirection = s.flickerDirection, c.intensity = s.intensity;
    // Without the saved palettes FadePalettes would read them again from the object's textures,
    // which may already hold glowing colours.
    if (s.savedFirstPalette)
        c.savedFirstPalette = std::make_unique<Palette>(*s.savedFirstPalette);
    if (s.savedSecondPalette)
        c.savedSecondPalette = std::make_unique<Palette>(*s.savedSecondPalette);
    c.duration = s.duration, c.fadeOutDuration = s.fadeOutDuration, c.extraValue = s.extraValue;
    c.startBone = s.startBone, c.levelOffset = s.levelOffset, c.bones = s.bones;
    c.state = s.state, c.clock = s.clock, c.fadeOutClock = s.fadeOutClock;
    c.savedShadowAlpha = s.savedShadowAlpha, c.glowFirstPalette = s.glowFirstPalette;
    c.fadingOut = s.fadingOut, c.emitFlag = s.emitFlag, c.noFinalBurst = s.noFinalBurst;
    c.linkMode = s.linkMode;
    std::copy(std::begin(s.sparks), std::end(s.sparks), std::begin(c.sparks));
    for (int i = 0; i < EmitterCount; ++i)
        c.emitters[i] = s.emitters[i];
    c.burstTarget = s.burstTarget;
    c.burstTransform = s.burstTransform, c.useBurstTransform = s.useBurstTransform;
    // The source's own emitter copies stay the source's: this copy owns only what it copies below.
    if (Core::CurrentGame() != 0)
        return copy;
    for (int i = 0; i < EmitterCount; ++i) {
        vur::ziz::GameObject* emitter = EmitterObject(c.emitters[i]);
        vur::ziz::GameObject* own = emitter ? World::SpawnCopyInCurrentWorld(emitter) : nullptr;
        // The slot then goes on sharing the source's handle, and its token stays 0.
        if (!own)
            continue;
        c.ownedEmitterTokens[i] = World::Objects::TokenOf(own);
        c.emitters[i] = Resource::References::AcquireByObject(own);
        own->stateWord |= CopyPaused;
        // Step writes flags and field values into an emitter's definition; one shared with the
        // source's emitter would carry the changes of one dissolve into the other.
        if (Particles::DefinitionOf(own))
            Particles::MakeGraphicUnique(own);
    }
    return copy;
}

} // namespace Engine::FX::Dissolve
