/*
 * Runs the fade as a state machine around a saved copy of the palette. Step is the driver: a start
 * request runs Begin, which captures the original colours, and each fading step advances the
 * progress and calls Apply. Apply works from the saved copy, so the tint does not build up from
 * step to step. Reaching the duration leads to Held; stepping back to zero leads to Idle with a
 * finish request, which a later step turns into Finish. Mode 0 picks entries by an alpha range,
 * while mode 1 derives a rising alpha level that also drives elements and shadow.
 */
#include "fx/render_effects/PaletteFade.h"

#include "fx/Colors.h"
#include "fx/PaletteEdits.h"
#include "fx/effectsets/Controller.h"
#include "fx/render_effects/ObjectParts.h"
#include "render/Material.h"
#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Engine::FX::PaletteFade {
namespace {

constexpr std::uint32_t AlphaMask = 0xFF000000u;
constexpr std::uint32_t ColourMask = 0x00FFFFFFu;
constexpr std::int32_t GroupLimit = 32;
constexpr float FloatMax = std::numeric_limits<float>::max();

using Palette = std::array<std::uint32_t, 256>;

// Copies the bytes whether or not the read succeeded, so the caller has to check the result's
// valid flag.
Palette ColoursOf(const Resource::Textures::PaletteEditResult& read) {
    Palette out;
    std::memcpy(out.data(), read.colours.data(), sizeof(out));
    return out;
}

void WritePalette(vur::ziz::GameObject* object, std::int32_t listIndex, const Palette& colours) {
    // 256 entries of four bytes fill this buffer exactly.
    std::array<std::uint8_t, 1024> bytes;
    std::memcpy(bytes.data(), colours.data(), bytes.size());
    Resource::Textures::WriteObjectTexturePixels(*object, static_cast<std::uint32_t>(listIndex), bytes);
}

std::uint32_t Alpha(std::uint32_t colour) {
    return colour >> 24;
}

// The saved colour's bytes tinted toward its grey by w, with its own alpha.
std::uint32_t Tint(std::uint32_t colour, float w) {
    return (BlendColor(colour, DesaturateColor(colour), w) & ColourMask) | (colour & AlphaMask);
}

// The children of the group from listIndex: min(limit, 32, children left); 0 without a list or with
// listIndex out of range.
std::int32_t GroupSize(const Resource::ListNode& list, std::int32_t listIndex, std::int32_t limit) {
    const auto size = static_cast<std::int64_t>(list.children.size());
    if (listIndex < 0 || listIndex >= size)
        return 0;
    // With 40 children, listIndex 35 and limit 32 this gives 5. The cap of 32 keeps the callers'
    // 1u << i within the mask's width; a negative limit gives a negative size, which their loops
    // treat as empty.
    return static_cast<std::int32_t>(std::min<std::int64_t>({limit, GroupLimit, size - listIndex}));
}

float FadeFraction(const Effect& effect) {
    // Tested first so that a zero or negative duration counts as complete and never reaches the
    // division. With duration 2 and progress 0.5 the result is 0.25.
    if (effect.duration <= effect.progress)
        return 1.0f;
    if (effect.progress <= 0.0f)
        return 0.0f;
    return effect.progress / effect.duration;
}

void SetShadowAlpha(std::uint32_t& colour, std::uint32_t alpha) {
    // Only the low eight bits of alpha are used; the three colour bytes stay as they are.
    colour = (colour & ColourMask) | ((alpha & 0xFFu) << 24);
}

void SetTimelines(const Effect& effect, vur::ziz::GameObject* object, bool start) {
    SetEffectTimelinesActive(object, effect.timelineId, start);
}

// Reads the current palette and gives each entry the weight weightOf(saved alpha) returns (negative:
// the entry keeps its current colour), then writes it back; nothing when the read is invalid.
template <class WeightOf> void TintPalette(const Effect& effect, vur::ziz::GameObject* a, WeightOf weightOf) {
    // The current palette is read again because skipped entries must keep what the texture holds
    // now, not the saved colour.
    const auto current =
        Resource::Textures::CopyObjectPalette(*a, static_cast<std::uint32_t>(effect.listIndex));
    if (!current.valid)
        return;
    Palette colours = ColoursOf(current);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t saved = effect.savedPalette[i];
        // The weight depends on the saved alpha. Tint preserves that alpha, so an entry is classed
        // the same way throughout the fade.
        const float w = weightOf(static_cast<std::int64_t>(Alpha(saved)));
        if (w >= 0.0f)
            colours[i] = Tint(saved, w);
    }
    WritePalette(a, effect.listIndex, colours);
}

void ApplyLevel(Effect& effect, vur::ziz::GameObject* a, vur::ziz::GameObject* b, float k) {
    // The level climbs from baseAlpha to 255: a base of 55 at k = 0.5 gives 100 + 55 = 155. The
    // work is done in double and clamped before the cast, because converting an out-of-range value
    // to an integer is undefined.
    const double raw = std::trunc((255.0 - effect.baseAlpha) * static_cast<double>(k)) + effect.baseAlpha;
    const auto level = static_cast<std::int32_t>(
        std::clamp(raw, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    // Runs on each fading step, so Step has to set the flag again after Apply, once the fade is
    // complete.
    RenderEffects::SwitchLinkedModifiers(a, effect.linkId, false);
    // The shadow fades out as the level rises: a saved alpha of 200 at k = 0.25 becomes 150.
    if (std::uint32_t* shadow = FindShadowColor(b))
        SetShadowAlpha(*shadow, static_cast<std::uint32_t>(std::trunc(effect.savedShadowAlpha * (1.0f - k))));
    SetElementAlphas(a, effect.listIndex, effect.elementMask, level);
    if (!effect.paletteSaved)
        return;
    TintPalette(effect, a, [level](std::int64_t alpha) {
        // Entries more than 64 above the level are not reached yet. At level 100, alpha 170 is
        // skipped, alpha 132 gets weight 0.5 and alpha 90 gets 1. From level 192 up no byte can be
        // more than 63 above it, so the test is not needed.
        if (level < 192 && alpha > static_cast<std::int64_t>(level) + 64)
            return -1.0f;
        // At most 64 below the level's weight 1; clamped at 0 so that a kept entry is never skipped.
        return alpha < level ? 1.0f : std::max(0.0f, 1.0f - static_cast<float>(alpha - level) / 64.0f);
    });
}

void ApplyRange(Effect& effect, vur::ziz::GameObject* a, float k) {
    if (!effect.paletteSaved || !std::isfinite(k))
        return;
    const std::int64_t high = effect.highAlpha >= 256 ? 255 : effect.highAlpha;
    TintPalette(effect, a, [&effect, high, k](std::int64_t alpha) {
        // Both bounds are inclusive. The clamp at 0 matters because TintPalette takes a negative
        // weight to mean that the entry is skipped.
        return alpha < effect.lowAlpha || alpha > high ? -1.0f : std::max(0.0f, k);
    });
}

} // namespace

Effect Create(std::uint32_t id, std::uint32_t subType) {
    Effect effect;
    effect.id = id;
    effect.mode = subType == 5 ? 1u : 0u;
    // A default of -1 makes SwitchLinkedModifiers do nothing, whereas sub-type 5 starts with 0, a
    // real id.
    effect.linkId = subType == 5 ? 0 : -1;
    effect.timelineId = -1;
    return effect;
}

bool ReadSection(Effect& effect, std::uint32_t version, std::uint32_t id, std::uint32_t subType,
                 const std::uint8_t*& cursor, const std::uint8_t* end) {
    if (subType != 4 && subType != 5)
        return false;
    World::Components::SectionCursor in(cursor, end);
    // Fields are read into a fresh effect and copied over only at the end, which is why a failed
    // read changes nothing. Success replaces the whole effect, so run state and any saved palette
    // are reset too.
    Effect read = Create(id, subType);
    if (subType == 4) {
        if (version == 17 && !in.Skip(16))
            return false;
        if (version == 18 && !in.Skip(4))
            return false;
        // Versions below 18 read no fields here, so they keep the defaults from Create.
        if (version >= 18 && (!in.F32(read.duration) || !in.I32(read.listIndex) || !in.I32(read.lowAlpha) ||
                              !in.I32(read.highAlpha)))
            return false;
        if (version >= 19 && !in.I32(read.linkId))
            return false;
        if (version >= 24 && !in.I32(read.timelineId))
            return false;
    } else if (version >= 19) {
        if (!in.F32(read.duration) || !in.I32(read.listIndex) || !in.I32(read.count) ||
            !in.I32(read.linkId) || !in.Skip(4))
            return false;
        if (version >= 20 && !in.I32(read.baseAlpha))
            return false;
    }
    effect = read;
    cursor = in.At();
    return true;
}

std::uint32_t* FindShadowColor(vur::ziz::GameObject* object) {
    if (!object)
        return nullptr;
    for (World::Components::Modifier* m : object->modifiers) {
        if (!m || m->kind != 6)
            continue;
        auto* shadow = World::Components::PayloadAs<Render::ShadowControllers::Controller>(*m);
        // The search ends at the first kind-6 modifier even if its payload has another type; later
        // ones are not tried. The pointer leads into the payload, so callers change the shadow by
        // writing through it.
        return shadow ? &shadow->shadowParameter : nullptr;
    }
    return nullptr;
}

void SetElementAlphas(vur::ziz::GameObject* object, std::int32_t listIndex, std::uint32_t mask,
                      std::int32_t alpha) {
    Resource::ListNode* list = RenderEffects::VisualList(object);
    if (!list || listIndex < 0 || !RenderEffects::IsMaterialChild(*list, static_cast<std::size_t>(listIndex)))
        return;
    const std::int32_t n = GroupSize(*list, listIndex, GroupLimit);
    for (std::int32_t i = 0; i < n; ++i) {
        // Bit i stands for child listIndex + i, not for the child's absolute index; Begin and
        // Finish count the same way.
        if (!(mask & (1u << i)))
            continue;
        Render::MaterialLayer* element =
            RenderEffects::FirstElement(*list, static_cast<std::size_t>(listIndex + i));
        if (!element)
            continue;
        // A negative alpha leaves the byte alone but still takes the translucent branch below.
        if (alpha >= 0)
            element->alpha = static_cast<std::uint8_t>(alpha);
        if (alpha < 255) {
            element->layerFlags |= RenderEffects::ElementTranslucent;
            element->layerFlags &= ~RenderEffects::ElementOpaque;
        } else {
            element->layerFlags |= RenderEffects::ElementTranslucent | RenderEffects::ElementOpaque;
        }
    }
}

void Begin(Effect& effect, vur::ziz::GameObject* a, vur::ziz::GameObject* b) {
    // Captured only while no valid copy exists, so a restart does not save colours that are
    // already tinted. Finish leaves paletteSaved set; a failed read leaves it 0, and the next
    // Begin tries again.
    if (!effect.paletteSaved && a) {
        const auto read =
            Resource::Textures::ReadObjectTexturePixels(*a, static_cast<std::uint32_t>(effect.listIndex));
        effect.savedPalette = ColoursOf(read);
        effect.paletteSaved = read.valid;
    }
    if (effect.mode == 1) {
        Resource::ListNode* list = RenderEffects::VisualList(a);
        if (list && effect.listIndex >= 0 &&
            RenderEffects::IsMaterialChild(*list, static_cast<std::size_t>(effect.listIndex))) {
            // Rebuilt on each start from the elements whose opaque flag is clear. Apply and Finish
            // then touch only those.
            effect.elementMask = 0;
            const std::int32_t n = GroupSize(*list, effect.listIndex, effect.count);
            for (std::int32_t i = 0; i < n; ++i) {
                const Render::MaterialLayer* element =
                    RenderEffects::FirstElement(*list, static_cast<std::size_t>(effect.listIndex + i));
                if (element && !(element->layerFlags & RenderEffects::ElementOpaque))
                    effect.elementMask |= 1u << i;
            }
        }
        // Saved once, like the palette, so a restart does not record a half-faded shadow as the
        // original.
        if (!effect.shadowAlphaSaved) {
            const std::uint32_t* shadow = FindShadowColor(b);
            effect.savedShadowAlpha = shadow ? static_cast<std::uint8_t>(Alpha(*shadow)) : 0;
            effect.shadowAlphaSaved = 1;
        }
    } else {
        RenderEffects::SwitchLinkedModifiers(a, effect.linkId, false);
        SetTimelines(effect, a, true);
    }
    // Step tests for this state right after Begin, so the first advance happens in the same step.
    effect.state = FadingIn;
    effect.progress = 0.0f;
}

void Apply(Effect& effect, vur::ziz::GameObject* a, vur::ziz::GameObject* b) {
    if (!a)
        return;
    const float k = FadeFraction(effect);
    if (effect.mode == 1)
        ApplyLevel(effect, a, b, k);
    else
        ApplyRange(effect, a, k);
}

void Finish(Effect& effect, vur::ziz::GameObject* a, vur::ziz::GameObject* b) {
    // Writes the captured colours back unchanged, including entries the fade skipped.
    if (effect.paletteSaved && a)
        WritePalette(a, effect.listIndex, effect.savedPalette);
    RenderEffects::SwitchLinkedModifiers(a, effect.linkId, true);
    if (effect.mode == 1) {
        if (std::uint32_t* shadow = FindShadowColor(b); shadow && effect.shadowAlphaSaved)
            SetShadowAlpha(*shadow, effect.savedShadowAlpha);
        if (Resource::ListNode* list = RenderEffects::VisualList(a)) {
            const std::int32_t n = GroupSize(*list, effect.listIndex, GroupLimit);
            for (std::int32_t i = 0; i < n; ++i) {
                // Elements that were opaque at Begin are not in the mask and are left alone.
                if (!(effect.elementMask & (1u << i)))
                    continue;
                Render::MaterialLayer* element =
                    RenderEffects::FirstElement(*list, static_cast<std::size_t>(effect.listIndex + i));
                if (!element)
                    continue;
                element->alpha = 10;
                element->layerFlags |= RenderEffects::ElementTranslucent;
                element->layerFlags &= ~RenderEffects::ElementOpaque;
            }
        }
    } else {
        SetTimelines(effect, a, false);
    }
    effect.state = Idle;
    effect.finishRequested = 0;
}

void Step(Effect& effect, vur::ziz::GameObject* a, vur::ziz::GameObject* b, float dt, bool rewinding) {
    // A non-finite dt would stay in progress for good. Suspension also holds back start and finish
    // requests, which remain pending.
    if (!std::isfinite(dt) || effect.suspended)
        return;
    // A finish request waits until the state is Idle; raised during a fade or hold, it does not
    // cut that short.
    if (effect.finishRequested && effect.state == Idle) {
        Finish(effect, a, b);
        return;
    }
    if (effect.state == StartRequested)
        Begin(effect, a, b);
    if (effect.state == FadingIn) {
        // Two finite values can still add up to infinity, so the sum is clamped to the float
        // range.
        effect.progress = std::clamp(effect.progress + dt, -FloatMax, FloatMax);
        // Applied before the state changes, so that the end value, k = 1 or k = 0, is written;
        // Held and Idle do not call Apply.
        Apply(effect, a, b);
        if (effect.mode == 0 && rewinding)
            SetTimelines(effect, a, true);
        if (effect.duration <= effect.progress) {
            effect.state = Held;
            // The overshoot is carried into the hold: duration 2 and progress 2.1 give a holdTime
            // of 0.1.
            effect.holdTime = effect.progress - effect.duration;
            if (effect.mode == 1)
                RenderEffects::SwitchLinkedModifiers(a, effect.linkId, true);
        } else if (effect.progress <= 0.0f) {
            // Time has run back to the start. Idle together with the request makes the next
            // unsuspended step call Finish.
            effect.state = Idle;
            effect.finishRequested = 1;
        }
    } else if (effect.state == Held) {
        effect.holdTime = std::clamp(effect.holdTime + dt, -FloatMax, FloatMax);
        if (effect.mode == 0 && rewinding)
            SetTimelines(effect, a, true);
        // A negative dt has used up the hold. In mode 0 the excess is taken off the fade: holdTime
        // 0.1 with dt -0.3 gives -0.2, so a duration of 2 resumes at 1.8.
        if (effect.holdTime <= 0.0f) {
            effect.state = FadingIn;
            effect.progress =
                effect.mode == 1 ? effect.duration - effect.holdTime : effect.duration + effect.holdTime;
        }
    }
}

} // namespace Engine::FX::PaletteFade
