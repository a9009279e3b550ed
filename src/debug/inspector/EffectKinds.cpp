/*
 * Sorts a game object's effects into a small bit mask and turns that mask, and the modifiers
 * behind it, into text. EffectKinds combines bits from three independent sources: the type of the
 * current geometry, the kinds of the modifiers and words in the object's name. EffectSources goes
 * back to the object for geometry and modifiers but takes the name mark from the mask it is given,
 * so that mask should come from EffectKinds on the same object. No state is kept between calls.
 */
#include "debug/inspector/EffectKinds.h"

#include "debug/inspector/ObjectGeometry.h"
#include "fx/render_effects/PaletteFade.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/objects/GameObject.h"

#include <cstdio>
#include <string_view>

namespace Engine::Debug {
namespace {

using World::Components::Modifier;

constexpr std::uint32_t ParticleVisualKind = 11;
constexpr std::uint32_t GeneratedVisualKind = 13;
// Compared with a swing set's soundId; a soundId of 0 is not this value and so counts as a sound.
constexpr std::uint32_t NoSwingSound = 0xFFFFFFFFu;

struct KindLabel {
    std::uint32_t kind;
    const char* label;
};
// Lists the same kinds as the cases of ModifierBits. A kind added to only one of the two would set
// bits without a label, or show a label without setting bits.
constexpr KindLabel KindLabels[] = {
    {9, "Trail controller (9)"},
    {15, "Spatial sound controller (15)"},
    {21, "Water surface controller (21)"},
    {23, "Generated surface controller (23)"},
    {24, "Water particle influence (24)"},
    {28, nullptr}, // formatted with its sub-kind number
    {30, "Mesh particle controller (30)"},
    {32, "Halo controller (32)"},
    {34, "Multi-copy effect (34)"},
    {35, "Movie audio voice set (35)"},
    {37, "Material-pass effect (37)"},
    {39, "Post-FX volume (39)"},
    {40, "Post-FX boundary (40)"},
    {41, "Distance post-FX (41)"},
    {44, "Particle source controller (44)"},
    {46, "Trail render FX (46)"},
    {47, "Particle/material effect set (47)"},
};

// Indexed by the mask's three low bits.
constexpr const char* EffectKindTexts[8] = {
    "Unknown", "Particles",      "Visual FX",      "Particles, Visual FX",
    "SFX",     "Particles, SFX", "Visual FX, SFX", "Particles, Visual FX, SFX",
};

// No current geometry and a geometry of another type both give 0, so the object can still be
// classified by its modifiers or name.
std::uint32_t GeometryKindBits(const vur::ziz::GameObject& object) {
    const Resource::GraphicObject* geometry = CurrentGeometry(object);
    if (!geometry)
        return 0;
    if (geometry->type == ParticleVisualKind)
        return EffectParticles;
    if (geometry->type == GeneratedVisualKind)
        return EffectVisual;
    return 0;
}

std::uint32_t ModifierBits(const Modifier& modifier) {
    switch (modifier.kind) {
    case 15:
    case 35:
        return EffectSound;
    case 24:
    case 30:
    case 44:
        return EffectParticles;
    case 28: {
        // A kind 28 modifier is visual even when its payload is missing; the particle bit is added
        // only when the payload has its c part.
        const auto* controller = World::Components::PayloadAs<World::Components::FxController>(modifier);
        return EffectVisual | (controller && controller->c ? EffectParticles : 0);
    }
    case 34: {
        // The sound bit needs both a payload and a soundId other than the marker; the visual bit
        // needs neither.
        const auto* swings = World::Components::PayloadAs<World::Components::SwingSet>(modifier);
        return EffectVisual | (swings && swings->soundId != NoSwingSound ? EffectSound : 0);
    }
    case 9:
    case 21:
    case 23:
    case 32:
    case 37:
    case 39:
    case 40:
    case 41:
    case 46:
        return EffectVisual;
    case 47:
        return EffectParticles | EffectVisual;
    default:
        return 0;
    }
}

// The name lower-cased (A to Z only) as it is scanned.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool WordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Only the name is lower-cased during the comparison, so the word must be passed in lower case or
// its capitals would not match.
bool NameContains(const std::string& name, std::string_view word) {
    if (word.size() > name.size())
        return false;
    for (std::size_t at = 0; at + word.size() <= name.size(); ++at) {
        std::size_t i = 0;
        while (i < word.size() && Lower(name[at + i]) == word[i])
            ++i;
        if (i == word.size())
            return true;
    }
    return false;
}

// "fx" at the start or after a character that is neither a lower-case letter nor a digit, and at the end
// or before such a character (compared lower-cased).
bool NameHoldsFxWord(const std::string& name) {
    for (std::size_t at = 0; at + 2 <= name.size(); ++at) {
        if (Lower(name[at]) != 'f' || Lower(name[at + 1]) != 'x')
            continue;
        // The position tests come first so that neither end of the name is read past. "Door FX"
        // and "fx_smoke" match; "fx2" fails on the digit after it and "sfxloop" on the letter
        // before it.
        const bool startsWord = at == 0 || !WordCharacter(Lower(name[at - 1]));
        const bool endsWord = at + 2 == name.size() || !WordCharacter(Lower(name[at + 2]));
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// One name can set several bits: "gfx_sound" gives 0x2 | 0x4 = 0x6. "sfx" alone sets only the
// sound bit because its "fx" follows a letter, and for the same reason "gfx", "vfx" and "postfx"
// need searches of their own.
std::uint32_t NameBits(const std::string& name) {
    std::uint32_t bits = 0;
    if (NameContains(name, "particle"))
        bits |= EffectParticles;
    if (NameContains(name, "sfx") || NameContains(name, "sound"))
        bits |= EffectSound;
    if (NameContains(name, "gfx") || NameContains(name, "vfx") || NameContains(name, "postfx") ||
        NameContains(name, "effect") || NameHoldsFxWord(name))
        bits |= EffectVisual;
    return bits;
}

void Append(std::string& out, const char* text) {
    if (!out.empty())
        out += ", ";
    out += text;
}

} // namespace

// EffectNamed is added only when the name itself set a bit. An object without effect geometry or
// modifiers called "Particle_01" gives 0x1 | 0x8 = 0x9.
std::uint32_t EffectKinds(const vur::ziz::GameObject& object) {
    std::uint32_t bits = GeometryKindBits(object);
    for (const Modifier* modifier : object.modifiers)
        if (modifier)
            bits |= ModifierBits(*modifier);
    const std::uint32_t named = NameBits(object.name);
    return named ? bits | named | EffectNamed : bits;
}

// Dropping EffectNamed and higher bits keeps the index within the eight texts: 0xB becomes 3,
// "Particles, Visual FX".
const char* EffectKindNames(std::uint32_t mask) {
    return EffectKindTexts[mask & (EffectParticles | EffectVisual | EffectSound)];
}

// The order of the tests decides when several parts are set. With both c and d present and a mode
// of 3 the number is 5, although ModifierBits still reports particles because of c.
std::uint32_t FxControllerLabelNumber(const Modifier& modifier) {
    const auto* controller = World::Components::PayloadAs<World::Components::FxController>(modifier);
    if (!controller)
        return 0;
    if (controller->d)
        return controller->d->mode != 0 ? 5 : 4;
    if (controller->c)
        return 1;
    if (controller->a)
        return controller->a->subKind;
    return 0;
}

// The text starts zeroed, so a kind missing from the table leaves the label empty. snprintf cuts a
// long text to the array and keeps the terminator.
ModifierLabel ModifierKindName(const Modifier& modifier) {
    ModifierLabel out;
    for (const KindLabel& entry : KindLabels) {
        if (entry.kind != modifier.kind)
            continue;
        // Kind 28 has a null label in the table and must not reach the "%s" branch.
        if (modifier.kind == 28)
            std::snprintf(out.text.data(), out.text.size(), "FX controller (28, kind %u)",
                          FxControllerLabelNumber(modifier));
        else
            std::snprintf(out.text.data(), out.text.size(), "%s", entry.label);
        break;
    }
    return out;
}

std::string EffectSources(const vur::ziz::GameObject& object, std::uint32_t mask) {
    std::string out;
    const Resource::GraphicObject* geometry = CurrentGeometry(object);
    if (geometry && geometry->type == ParticleVisualKind)
        Append(out, "Particle visual resource (11)");
    else if (geometry && geometry->type == GeneratedVisualKind)
        Append(out, "Generated visual resource (13)");
    if (mask & EffectNamed)
        Append(out, "Authored Particle/FX/SFX name");
    for (std::size_t i = 0; i < object.modifiers.size(); ++i) {
        const Modifier* modifier = object.modifiers[i];
        if (!modifier)
            continue;
        // Looks back through the earlier modifiers for the same kind instead of keeping a set.
        // Kinds 9, 28, 9 give two labels. Two kind 28 modifiers give only the first one's label,
        // even when their numbers differ.
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j)
            seen = object.modifiers[j] && object.modifiers[j]->kind == modifier->kind;
        if (seen)
            continue;
        const ModifierLabel label = ModifierKindName(*modifier);
        if (!label.empty())
            Append(out, label.c_str());
    }
    return out.empty() ? std::string("Unknown") : out;
}

} // namespace Engine::Debug
