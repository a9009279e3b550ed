/*
 * Plays a list of map movies one after another and, when the last one rests on its final frame,
 * lays the level title, a position marker, crosses and chapter text over it. Update is a small
 * state machine over the shared map record, which holds the position, whether its movie has been
 * requested and whether the texts are shown. It works with the movie driver through the driver's
 * request and playback records. The texts come from fixed tables keyed by the level number in the
 * player's world name or by the scripts' transition value, and go into groups that Update keeps
 * running.
 */
#include "app/MapSequence.h"

#include "ai/machine/ValueTypes.h"
#include "ai/natives/NativeState.h"
#include "ai/natives/gamestate/GameValues.h"
#include "core/Clock.h"
#include "core/NavMap.h"
#include "movies/MoviePlayback.h"
#include "movies/Movies.h"
#include "resources/GameResourceLoader.h"
#include "text/ActionPlaceholders.h"
#include "ui/ScreenText.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace Engine::Core::NavMap {
namespace {

namespace T = Engine::Text;

// text is an index into MapTextTable. For level 65, special picks between two rows: text 14 for
// the throne-room worlds, text 5 for the others.
struct LevelTitleRow {
    int level;
    bool special;
    std::uint32_t text;
};

// The title text of each level number; level 65's throne-room worlds have their own.
constexpr std::array<LevelTitleRow, 29> LevelTitleRows{{
    {20, false, 2},   {35, false, 19},  {40, false, 3},   {45, false, 3},   {55, false, 4},   {65, false, 5},
    {65, true, 14},   {70, false, 6},   {75, false, 6},   {85, false, 7},   {100, false, 11}, {105, false, 11},
    {110, false, 12}, {115, false, 12}, {120, false, 13}, {125, false, 13}, {205, false, 8},  {210, false, 9},
    {215, false, 9},  {230, false, 10}, {235, false, 10}, {400, false, 15}, {410, false, 16}, {415, false, 16},
    {425, false, 17}, {605, false, 21}, {615, false, 20}, {710, false, 18}, {715, false, 18},
}};

struct LevelMarkerRow {
    int level;
    int x; // pixels of a 640 x 480 map, y from the bottom; -1, -1: no marker
    int y;
};

constexpr std::array<LevelMarkerRow, 29> LevelMarkerRows{{
    {10, -1, -1},   {20, 245, 405},  {35, 330, 350},  {40, 205, 325},  {45, 205, 325},  {55, 265, 240},
    {65, 290, 190}, {70, 285, 275},  {75, 285, 275},  {85, 300, 300},  {100, 380, 305}, {105, 380, 305},
    {110, 460, 185}, {115, 460, 185}, {120, 365, 135}, {125, 365, 135}, {205, 210, 200}, {210, 240, 150},
    {215, 240, 150}, {230, 195, 115}, {235, 195, 115}, {400, 135, 300}, {410, 165, 265}, {415, 165, 265},
    {425, 150, 220}, {605, 128, 139}, {615, 125, 335}, {710, 365, 90},  {715, 365, 90},
}};

// Chosen by the scripts' transition value: 12 gives crosses at 200, 135 and 365, 135 with text 26,
// and an unlisted value gives neither crosses nor text.
struct MapCrossRow {
    int map;
    std::array<int, 4> crosses; // two crosses' x, y in map pixels; -1, -1: none
    std::uint32_t text;
};

constexpr std::array<MapCrossRow, 15> MapCrossRows{{
    {1, {205, 325, -1, -1}, 22},    {3, {300, 300, -1, -1}, 23},    {9, {290, 190, -1, -1}, 24},
    {11, {265, 240, -1, -1}, 25},   {12, {200, 135, 365, 135}, 26}, {14, {365, 135, -1, -1}, 27},
    {17, {290, 190, -1, -1}, 28},   {19, {245, 405, -1, -1}, 29},   {22, {295, 145, -1, -1}, 30},
    {23, {365, 90, -1, -1}, 31},    {24, {265, 240, -1, -1}, 32},   {25, {295, 145, -1, -1}, 33},
    {29, {365, 90, -1, -1}, 34},    {30, {365, 90, -1, -1}, 35},    {40, {200, 135, -1, -1}, 27},
}};

// The four corner glyphs of a cross, then its centre glyph, in map fractions.
constexpr std::array<std::array<float, 2>, 5> CrossGlyphOffsets{{
    {-0.012f, -0.022f}, {-0.012f, -0.018f}, {-0.008f, -0.018f}, {-0.008f, -0.022f}, {-0.010f, -0.020f},
}};

constexpr std::uint32_t CaptionText = 36;
constexpr char MarkerGlyph = static_cast<char>(208);
constexpr char CrossGlyph = static_cast<char>(215);
constexpr std::size_t CrossGroup = 0;
constexpr std::size_t MapTextGroup = 1;
constexpr std::size_t TitleGroup = T::MapCaptionGroup;
constexpr float MapTextHeight = 18.0f;
constexpr float GlyphHeight = 24.0f;

// Empty when there is no loader or no such string. The view points at the loader's own text and
// not at a copy, so it is for immediate use.
std::string_view MapText(std::uint32_t index) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    const char* text = loader ? loader->FindString(MapTextTable, index) : nullptr;
    return text ? std::string_view(text) : std::string_view();
}

// The decimal number of a world name's first three characters; -1 when they are not three digits.
int LevelNumberOf(std::string_view name) {
    if (name.size() < 3)
        return -1;
    int number = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        // "065" gives 0, 6, 65, so leading zeros drop out and the result matches the tables' plain
        // numbers.
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Whole names are compared, ignoring case, so a longer name that merely begins with one of these
// does not match. The length test also keeps strncasecmp inside a view that need not end in a
// null.
bool IsThroneWorld(std::string_view name) {
    for (const char* throne : {"065_CorridorToThrone", "065_ThroneRoom", "065_WARPGATE"})
        if (name.size() == std::strlen(throne) && strncasecmp(name.data(), throne, name.size()) == 0)
            return true;
    return false;
}

// A marker's movie number; past the ten markers the list has ended.
std::int32_t MovieAt(const MapScreen& map, std::int32_t position) {
    if (position < 0 || position >= static_cast<std::int32_t>(map.markers.size()))
        return -1;
    return map.markers[static_cast<std::size_t>(position)].movie;
}

// Frames count from 1 here: the last of 120 is on show when shownFrame is 120. A closed playback
// does not qualify, whatever its numbers.
bool ShowsLastFrame(const Movies::MoviePlayback& playback) {
    return playback.open && playback.shownFrame == static_cast<std::int32_t>(playback.frameCount);
}

void RequestMapMovie(const MapScreen& map) {
    const MapMarker& marker = map.markers[static_cast<std::size_t>(map.position)];
    char name[24];
    // Movie 7 becomes NavMap07.bik.
    std::snprintf(name, sizeof name, "NavMap%02d.bik", static_cast<int>(marker.movie));
    Movies::RequestMovie(name, false, false, false, -1);
    Movies::MovieRequest& request = Movies::Request();
    // Both flags are set after RequestMovie, so nothing it writes to the request can undo them.
    request.holdLastFrame = true;
    request.jumpToEnd = marker.highlight;
}

// A glyph of the map in the first free slot, at a position in map fractions (y from the bottom) and
// these offsets; the slot, or -1 when none is free.
int ShowGlyph(char glyph, float x, float y, std::uint32_t colour, float stretch) {
    const char code[2] = {glyph, '\0'};
    const std::string text = T::ExpandActionPlaceholders(std::string_view(code, 1));
    // Turns map fractions into pixels of a 640 x 480 screen whose y runs downwards: 0.5, 0.75
    // becomes 320, 120. Parts of a pixel are cut off.
    return T::ScreenText::ShowAt(text, static_cast<std::int32_t>(x * 640.0f),
                                 static_cast<std::int32_t>((1.0f - y) * 480.0f), colour, stretch, stretch,
                                 GlyphHeight, true);
}

// The map's text of the current chapter under the crosses, with its shadow, in the map-text group.
void ShowMapText(std::uint32_t index) {
    const std::string_view text = MapText(index);
    T::ScreenTextGroup& group = T::ScreenTextGroups()[MapTextGroup];
    T::ScreenTextGroup::AddSlot(group, T::ScreenText::Show(text, -0.0065f, 0.114f, 0x222222u, 1.0f, 1.0f,
                                                           MapTextHeight));
    T::ScreenTextGroup::AddSlot(group, T::ScreenText::Show(text, -0.0045f, 0.11f, 0xFFFFFFu, 1.0f, 1.0f,
                                                           MapTextHeight));
}

void ShowChapterCrosses() {
    for (const MapCrossRow& row : MapCrossRows) {
        if (row.map != AI::Natives::TransitionValue)
            continue;
        // A pair is left out only when both its numbers are -1. Pixels become map fractions: 200,
        // 135 gives 0.3125, 0.28125.
        for (std::size_t i = 0; i < row.crosses.size(); i += 2)
            if (row.crosses[i] != -1 || row.crosses[i + 1] != -1)
                ShowCross(static_cast<float>(row.crosses[i]) / 640.0f, static_cast<float>(row.crosses[i + 1]) / 480.0f);
        ShowMapText(row.text);
        return;
    }
}

// The cross and map-text groups pulse in over half a second on the wall clock.
void StartMapGroups() {
    T::ScreenTextGroupParams pulse;
    pulse.duration = 0.5f;
    pulse.colourFrom = pulse.colourTo = 0xFFFFFFFFu;
    pulse.alphaFrom = 0.0f;
    pulse.alphaTo = 1.0f;
    pulse.repeat = 1;
    pulse.clock = 0;
    pulse.begin = 0.0f;
    pulse.end = -1.0f;
    T::ScreenTextGroup::Start(T::ScreenTextGroups()[MapTextGroup], pulse);
    // The same settings serve both groups, apart from the starting alpha: the crosses begin at 0.4
    // instead of 0.
    pulse.alphaFrom = 0.4f;
    T::ScreenTextGroup::Start(T::ScreenTextGroups()[CrossGroup], pulse);
}

void ShowLevelTexts() {
    ShowLevelTitle();
    T::ScreenText::ShowMapCaption(MapText(CaptionText));
    ShowMarker(PlayerWorldName());
    ShowChapterCrosses();
    StartMapGroups();
}

} // namespace

void Update() {
    MapScreen& map = MapScreenRecord();
    if (MovieAt(map, 0) == -1) {
        End();
        return;
    }
    const Movies::MovieRequest& request = Movies::Request();
    Movies::MoviePlayback& playback = Movies::Playback();
    // Looks one marker ahead. On the last marker it is false, so the position stays and the final
    // frame is held under the texts.
    const bool moreToCome = MovieAt(map, map.position + 1) != -1;
    if (Movies::IsActive()) {
        // A request not yet taken up by the driver is left to it.
        const bool nothingOpen = !playback.open && !request.pending;
        if ((nothingOpen || ShowsLastFrame(playback)) && moreToCome) {
            Movies::StopMovie();
            playback.blankPresentDone = true;
            // This driver update of zero seconds comes before the IsActive test below, so once it
            // has dealt with the stop the next movie can be requested in this same call.
            Movies::Update(0.0);
            ++map.position;
            map.positionRequested = false;
        }
    } else if (map.positionRequested && moreToCome) {
        // The movie did not open (the driver said why): on to the next rather than asking again.
        ++map.position;
        map.positionRequested = false;
    }
    // positionRequested limits each marker to one request; both branches above clear it when they
    // move on.
    if (!Movies::IsActive() && !map.positionRequested) {
        RequestMapMovie(map);
        map.positionRequested = true;
    }
    if (ShowsLastFrame(playback) && !map.textsShown) {
        ShowLevelTexts();
        map.textsShown = true;
    }
    T::ScreenTextGroup::RunGroups(Clock::SecondsSinceMark());
}

// Empty when slot 0 has no live player or the player has no home world. strnlen stops at the
// array's size, for a name that fills it without a null.
std::string PlayerWorldName() {
    const vur::ziz::GameObject* player = World::Objects::LiveFromToken(AI::Designated.slot[0]);
    if (!player || !player->homeWorld)
        return {};
    const char* name = player->homeWorld->name;
    return std::string(name, strnlen(name, sizeof player->homeWorld->name));
}

// Level 20 shows text 2, the separator, then text 1 if TitleVariant is 1 and text 0 otherwise. The
// dark copy goes in first, slightly offset, as the shadow of the white one.
void ShowLevelTitle() {
    const std::string world = PlayerWorldName();
    const int level = LevelNumberOf(world);
    const bool special = level == 65 && IsThroneWorld(world);
    std::string title;
    for (const LevelTitleRow& row : LevelTitleRows)
        if (row.level == level && row.special == special) {
            title = MapText(row.text);
            break;
        }
    title += " - ";
    title += MapText(AI::Natives::TitleVariant() == 1 ? 1 : 0);
    T::ScreenTextGroup& group = T::ScreenTextGroups()[TitleGroup];
    T::ScreenTextGroup::AddSlot(group, T::ScreenText::Show(title, 0.089f, 0.9085f, 0x222222u, 1.0f, 1.0f,
                                                           MapTextHeight));
    T::ScreenTextGroup::AddSlot(group, T::ScreenText::Show(title, 0.085f, 0.906f, 0xFFFFFFu, 1.0f, 1.0f,
                                                           MapTextHeight));
}

// A name without three leading digits gives level -1, which no row has, so no marker appears.
void ShowMarker(std::string_view worldName) {
    const int level = LevelNumberOf(worldName);
    for (const LevelMarkerRow& row : LevelMarkerRows) {
        if (row.level != level)
            continue;
        // (-1, -1) stands for no marker, as it does for no cross.
        if (row.x == -1 && row.y == -1)
            return;
        // For level 20, x 245 moves left by 12.8 to 232.2 and y 405 down by 19.2 to 385.8;
        // measured from the top and cut, the glyph lands at 232, 94.
        const float x = static_cast<float>(row.x) / 640.0f - 0.02f;
        const float y = static_cast<float>(row.y) / 480.0f - 0.04f;
        T::ScreenTextGroup::AddSlot(T::ScreenTextGroups()[TitleGroup], ShowGlyph(MarkerGlyph, x, y, 0xFFFFFFu, 1.0f));
        return;
    }
}

void ShowCross(float x, float y) {
    T::ScreenTextGroup& group = T::ScreenTextGroups()[CrossGroup];
    for (std::size_t i = 0; i < CrossGlyphOffsets.size(); ++i) {
        // The fifth glyph, the centre, is added last and in its own colour. The corners lie 0.002
        // from it each way, about 1.3 pixels across and 1 down, which gives the cross an outline.
        const std::uint32_t colour = i + 1 < CrossGlyphOffsets.size() ? 0xCCCCCCu : 0x0000BBu;
        T::ScreenTextGroup::AddSlot(group, ShowGlyph(CrossGlyph, x + CrossGlyphOffsets[i][0],
                                                     y + CrossGlyphOffsets[i][1], colour, 1.5f));
    }
}

} // namespace Engine::Core::NavMap
