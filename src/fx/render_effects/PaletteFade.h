// The palette fade of a kind-28 modifier (sections of sub-types 4 and 5): over a set time it tints the
// colours of one 256-entry texture palette of the object toward grey; sub-type 5 also raises the alpha
// of a group of the visual's elements and fades the shadow of the paired parent. Scripts request start
// (state 1), finish and suspension; the effects pass steps it, backward while the time rewind plays
// back. Main thread, inside the step.
#pragma once

#include <array>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::PaletteFade {

enum State : std::uint32_t { Idle = 0, StartRequested = 1, FadingIn = 2, Held = 3 };

struct Effect {
    std::uint32_t id = 0;
    std::uint32_t mode = 0; // 0: tint by alpha range (sub-type 4); 1: tint by level (sub-type 5)
    std::uint32_t state = Idle;
    std::uint8_t finishRequested = 0;
    std::uint8_t suspended = 0;
    float duration = 0.0f; // seconds from no tint to full tint
    float progress = 0.0f; // seconds into the fade
    float holdTime = 0.0f; // seconds held at full
    std::int32_t listIndex = 0;
    std::int32_t count = 0;
    std::int32_t lowAlpha = 0;
    std::int32_t highAlpha = 0; // 256 or more: no upper bound
    std::int32_t baseAlpha = 0;
    std::int32_t linkId = -1;
    std::int32_t timelineId = -1;
    std::array<std::uint32_t, 256> savedPalette{};
    std::uint8_t paletteSaved = 0; // the validity byte of the read that filled savedPalette
    std::uint32_t elementMask = 0;
    std::uint8_t savedShadowAlpha = 0;
    std::uint8_t shadowAlphaSaved = 0;
};

// A fresh effect of the sub-type (4 or 5) with its defaults.
Effect Create(std::uint32_t id, std::uint32_t subType);

// Reads the words after the section's three header words. False for a sub-type other than 4 and 5, a
// short section or a non-finite duration; the effect and the cursor change only on success.
bool ReadSection(Effect& effect, std::uint32_t version, std::uint32_t id, std::uint32_t subType,
                 const std::uint8_t*& cursor, const std::uint8_t* end);

// One step: objectA carries the modifier, objectB is the parent the pass pairs with it (its shadow
// fades). dt runs negative while rewinding.
void Step(Effect& effect, vur::ziz::GameObject* objectA, vur::ziz::GameObject* objectB, float dt,
          bool rewinding);
void Begin(Effect& effect, vur::ziz::GameObject* objectA, vur::ziz::GameObject* objectB);
void Apply(Effect& effect, vur::ziz::GameObject* objectA, vur::ziz::GameObject* objectB);
void Finish(Effect& effect, vur::ziz::GameObject* objectA, vur::ziz::GameObject* objectB);

// The packed colour (alpha in byte 3) of the object's first kind-6 modifier's shadow, or null.
std::uint32_t* FindShadowColor(vur::ziz::GameObject* object);
// The first elements of the masked material children from listIndex on (at most 32): alpha byte =
// alpha when not negative; translucent (0x10 set, 0x800 cleared) below 255, else both flags set.
void SetElementAlphas(vur::ziz::GameObject* object, std::int32_t listIndex, std::uint32_t mask,
                      std::int32_t alpha);

} // namespace Engine::FX::PaletteFade
