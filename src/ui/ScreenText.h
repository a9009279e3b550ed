// The scripts' on-screen texts: up to 20 lines in the games' bitmap menu font, each at a position of a
// virtual 640 x 480 screen with its own colour and size, under one global opacity; their alpha (and
// optionally colour) animated by three fixed groups (the map screen) and up to 30 effects that scripts
// create, each fading its listed slots along a timeline on the clock or in movie frames. Process globals
// of the main thread.
#pragma once

#include "core/UIFrame.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::Text {

struct ScreenTextSlot {
    std::string text; // menu glyph codes, placeholders expanded
    std::int32_t x = 0; // 640-wide units; negative centres the line
    std::int32_t y = 0; // 480-high units from the bottom
    std::uint32_t colour = 0; // alpha, then blue, green and red (red lowest, as scripts give colours)
    float widthStretch = 1.0f;
    float heightStretch = 1.0f;
    float size = 0.0f;
    bool icons = false;
    bool used = false;
};

// What ScreenTextGroup::Start takes. begin: 0 or more is the window's start, negative a delay of -begin;
// end: the window's end, negative one year.
struct ScreenTextGroupParams {
    float duration = 0.0f;
    std::uint32_t colourFrom = 0xFFFFFFFFu;
    std::uint32_t colourTo = 0xFFFFFFFFu;
    float alphaFrom = 0.0f;
    float alphaTo = 1.0f;
    std::uint32_t repeat = 0;
    std::uint32_t clock = 0;
    float begin = 0.0f;
    float end = -1.0f;
};

// The clock of the effects: the clock's seconds and, while a movie plays, its next frame, frame count and
// rate (-1 for the frames without one).
struct ScreenTextTiming {
    double clockSeconds = 0.0;
    std::int32_t nextFrame = -1;
    std::int32_t frameCount = -1;
    float frameRate = 0.0f;
    bool valid = false;
};

inline constexpr std::size_t ScreenTextGroupSlots = 10;
inline constexpr std::size_t ScreenTextGroupCount = 3;
inline constexpr std::size_t ScreenTextEffectCount = 30;
// Group 2 fades in the map screen's title and corner caption.
inline constexpr std::size_t MapCaptionGroup = 2;
// A window end of one year: no window.
inline constexpr float ScreenTextNoWindowEnd = 31'536'000.0f;

// One animation: from the "from" to the "to" values (or back) over duration seconds, inside an optional
// window of its timeline, after an optional delay, ping-ponging with repeat 1.
struct ScreenTextGroup {
    double start = 0.0; // clock seconds minus pausedTotal when the timeline began
    bool started = false;
    float duration = 0.0f; // 0 or less: a jump to the end values
    bool forward = true;
    float delay = 0.0f; // consumed once passed
    float windowStart = 0.0f;
    float windowEnd = ScreenTextNoWindowEnd; // equal to windowStart: no window
    double pausedTotal = 0.0;
    std::uint32_t colourFrom = 0xFFFFFFFFu; // both 0xFFFFFFFF: the colour is left alone
    std::uint32_t colourTo = 0xFFFFFFFFu;
    float alphaFrom = 0.0f;
    float alphaTo = 1.0f;
    std::uint32_t repeat = 0;
    std::uint32_t clock = 0; // 1: movie frames
    std::array<std::int32_t, ScreenTextGroupSlots> slots{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::uint64_t count = 0;

    // Lists a used slot (true, nothing added, when it is listed already); false for a free or out-of-range
    // slot or a full list.
    static bool AddSlot(ScreenTextGroup& group, std::int32_t slot);
    // Restarts the timeline with the params' values; the slot list is kept.
    static void Start(ScreenTextGroup& group, const ScreenTextGroupParams& params);
    // Every one of the three groups back to its start values, with no slots.
    static void ResetGroups();
    // Runs the three groups at these clock seconds (movie-frame groups are skipped).
    static void RunGroups(double clockSeconds);
};

struct ScreenTextEffect : ScreenTextGroup {
    bool active = false;
};

std::array<ScreenTextGroup, ScreenTextGroupCount>& ScreenTextGroups();
std::array<ScreenTextEffect, ScreenTextEffectCount>& ScreenTextEffects();

} // namespace Engine::Text

namespace Engine::Text::ScreenText {

inline constexpr std::size_t SlotCount = 20;

// Empties every slot, deactivates every effect and resets the opacity, shifts, frame offset and
// suspension; the groups are kept.
void Clear();
// The opacity that multiplies every slot's alpha (1.0: fully shown), clamped to 0..1.
float Opacity();
void SetOpacity(float value);
std::array<ScreenTextSlot, SlotCount>& Slots();
// The shift of all slots in screen fractions.
float& ShiftX();
float& ShiftY();
// Movie frames added to the effects' movie-frame clock (the first part's frame count during the second
// part of a two-part movie).
std::int32_t& FrameOffset();
// Puts a line into the first free slot at a position in 640 x 480 units as it is; the slot index, or -1
// when all are used.
int ShowAt(std::string_view text, std::int32_t x, std::int32_t y, std::uint32_t colour, float widthStretch,
           float heightStretch, float size, bool icons);
// The same at a position in screen fractions (y from the top), action placeholders expanded, icons on.
int Show(std::string_view text, float x, float y, std::uint32_t colour, float widthStretch, float heightStretch,
         float size);
// Runs every active effect; while suspended only those on the movie-frame clock.
void RunEffects(const ScreenTextTiming& timing);
// Stops the wall-clock effects at these clock seconds; resuming moves their timelines by the time stopped.
void SuspendEffects(double clockSeconds);
void ResumeEffects(double clockSeconds);
bool EffectsSuspended();
// The map screen's right-hand caption and its shadow, ending at 0.914 of the screen width, both listed in
// the map caption group (whose fade-in shows them).
void ShowMapCaption(std::string_view text);
// The font screen texts are drawn with: the third game's second menu font, else the menu font.
const Resource::Textures::Texture* ScreenTextFont();
// Draws every used slot in index order.
void Draw(Render::UIFrame& frame);

} // namespace Engine::Text::ScreenText
