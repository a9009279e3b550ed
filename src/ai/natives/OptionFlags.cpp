/*
 * Packs the current settings into one word of flags and four-bit volumes for scripts to read. The
 * word is rebuilt from the settings on every read and nothing is cached. The apply native does not
 * write a word back to the settings; it only drops its argument and, in the third game, has the
 * audio session apply its volumes.
 */
#include "ai/natives/OptionFlags.h"
#include "ai/natives/Rows.h"

#include "ai/machine/StackAccess.h"
#include "ai/machine/StackOps.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/config/Settings.h"

namespace Engine::AI::Natives {
namespace {

// The volume times 15, truncated, in four bits (a value beyond the int range counts as 0).
std::uint32_t VolumeBits(float volume, int shift) {
    const float scaled = volume * 15.0f;
    // Both comparisons are false for NaN, so it also counts as 0 and never reaches the cast, which
    // is undefined outside the int range.
    const std::int32_t steps =
        scaled > -2147483648.0f && scaled < 2147483648.0f ? static_cast<std::int32_t>(scaled) : 0;
    // Volume 0.5 gives 7.5, truncated to 7. The mask keeps larger values out of the neighbouring
    // field: 2.0 gives 30, stored as 14.
    return (static_cast<std::uint32_t>(steps) & 0xFu) << shift;
}

} // namespace

std::uint32_t OptionWord() {
    const Config::Settings& settings = Config::CurrentSettings();
    const bool laterGame = Core::CurrentGame() != 0;
    std::uint32_t word = static_cast<std::uint32_t>(settings.game.slowMotionCameraFrequency) & 0x3u;
    if (settings.input.freeLookVerticalAxis == 1)
        word |= 1u << 2;
    if (settings.input.navigationHorizontalAxis == 1)
        word |= 1u << 3;
    if (!settings.game.tutorialsEnabled)
        word |= 1u << 9;
    // In the first game bits 10 and 11 stay clear whatever the settings say.
    if (laterGame && !settings.game.bloodEnabled)
        word |= 1u << 10;
    if (laterGame && !settings.game.subtitlesEnabled)
        word |= 1u << 11;
    word |= VolumeBits(settings.sound.musicVolume, 24);
    word |= VolumeBits(settings.sound.voicesVolume, 20);
    word |= VolumeBits(settings.sound.effectsVolume, 16);
    return word;
}

Node* GetOptionFlags(Node* node) {
    PushInt(static_cast<std::int32_t>(OptionWord()));
    return node + 1;
}

Node* ApplyOptionFlags(Node* node) {
    // The argument must still be taken, or it would stay on the stack.
    StackOps::Take();
    if (Core::CurrentGame() == 2)
        Audio::Session::ApplyVolumes();
    return node + 1;
}

namespace {

// 16311 is the first game's second id of the option word.
constexpr NativeRow OptionFlagTable[] = {
    {16319, AllGames, GetOptionFlags},
    {16311, Game0, GetOptionFlags},
    {16320, AllGames, ApplyOptionFlags},
};

} // namespace

NativeRows OptionFlagRows() {
    return OptionFlagTable;
}

} // namespace Engine::AI::Natives
