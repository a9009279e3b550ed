/*
 * Writes the demo's sound folder and builds an object with a sound volume that plays from it. The
 * two meet in the tone event's id, which is put into the tone bank and named again by the volume's
 * modifier.
 */
#include "support/AudioAssetKit.h"
#include "support/AudioGameFolder.h"
#include "support/AudioProjectWriter.h"
#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"

#include <cstdio>
#include <string>

namespace Karnwick::Testing {

namespace {

std::string PackBankSetName(std::uint32_t packKey) {
    // Eight padded lowercase digits after "0x", so 0x0A001F10 gives "0x0a001f10"; with the
    // terminator that takes 11 of the 16 characters.
    char name[16];
    std::snprintf(name, sizeof name, "0x%08x", packKey);
    return name;
}

} // namespace

void WriteDemoSound(const std::filesystem::path& folder) {
    AudioProjectWriter project(DemoGame);
    project.Localised(true);
    // Both pack keys list the same tone bank, which is written once below.
    project.BankSet(PackBankSetName(DemoFirstPackKey), {"tone"});
    project.BankSet(PackBankSetName(DemoSecondPackKey), {"tone"});
    project.BankSet("voices", {"voices"});

    AudioGameFolder game;
    game.Sound("sound/gamesnd.sp0", project.Build());
    game.Sound("sound/tone.sb0", ToneBank(DemoGame, DemoToneEventId).Build().bytes);
    game.SoundLocal("sound/english/voices.sb0", ToneBank(DemoGame, DemoVoiceEventId, 220.0).Build().bytes);
    game.Write(folder);
}

DemoContent DemoSoundVolumeContent() {
    constexpr std::uint32_t Unattached = 0x8;
    const float r = DemoSoundVolumeReach;
    ModifierChainWriter chain(false, DemoGame);
    // The corners span a cube of side 2r, centred on zero.
    chain.Section(15, ModifierSections::SpatialSoundBox(Unattached, {{DemoToneEventId, DemoSoundVolumeSlot}},
                                                         {r, r, r, -r, -r, -r}));
    GaoWriter gao(false, DemoGame);
    gao.name = "tone volume";
    gao.mask = 0x2000;
    gao.modifierFlag = 1;
    gao.modifierChain = chain.Bytes();
    return {{{DemoSoundVolumeKey, gao.Bytes()}}, {}, {}, {}, {}};
}

} // namespace Karnwick::Testing
