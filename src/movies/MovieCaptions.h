// The captions of the second and third games' cinematics: strings "(start,duration)text" of one
// string-table resource a movie, in tenths of a second of movie time, shown as screen texts and faded
// in and out once per driver update. Main thread only.
#pragma once

#include "text/TextReferences.h"

#include <cstdint>
#include <string>

namespace Engine::Movies {

struct CaptionState {
    std::uint32_t captionTable = 0;
    std::int32_t captionState = 0; // 0 none, 1 waiting, 2 fading in, 3 shown, 4 fading out
    std::int32_t captionIndex = 0;
    float captionFade = 0.0f;
    bool captionsVisible = false;
    std::int32_t captionStart = 0;
    std::int32_t captionDuration = 0;
    float captionShownAt = 0.0f;
    std::int32_t nextCaptionStart = -1;
};

CaptionState& Captions();

struct CaptionRow {
    std::int32_t movie;
    std::uint32_t resource;
};
inline constexpr CaptionRow CaptionTable[22] = {
    {0, 0},          {1, 0},          {2, 0},          {3, 0},    {4, 0x2F00AF97}, {5, 0x2F00AF98},
    {100, 0x2F00AF99}, {101, 0},      {102, 0x2F00AF9A}, {400, 0x2F00AF9B}, {550, 0x2F00BC13},
    {650, 0x2F00BC14}, {651, 0x2F00BC15}, {652, 0}, {653, 0}, {654, 0x2F00BC16}, {1250, 0}, {2350, 0},
    {4000, 0x2F00AF9C}, {4001, 0}, {7100, 0x2F00AF9D}, {7101, 0}};

// Where caption strings come from (the game's loaded string tables); start-up installs it and tests
// install their own. Empty: no string exists.
Text::StringTableLookup& CaptionStrings();

// String n of the current caption table; none when there is no table or no such string.
std::optional<std::string> CaptionString(std::int32_t n);
// Starts the captions of a cinematic number (none for a number without a caption resource).
void StartCaptions(std::int32_t movieNumber, bool visible);
// Stops the captions of the current movie.
void StopCaptions();
void ShowNextCaption();
void UpdateCaptions();

} // namespace Engine::Movies
