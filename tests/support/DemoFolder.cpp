#include "support/DemoFolder.h"

#include "archive/ResourceKeys.h"
#include "support/AiResources.h"
#include "support/DemoContent.h"
#include "support/MenuTree.h"
#include "support/ObjectResourceWriters.h"
#include "support/SubtitleFileWriter.h"
#include "support/TempFolder.h"
#include "support/TextureFixtures.h"
#include "support/TqmText.h"
#include "support/VideoTree.h"
#include "support/VurDataWriter.h"
#include "support/WorldPackWriters.h"

#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

namespace {

// A 4x4 24-bit bitmap texture in two colours, checkered.
std::vector<std::uint8_t> DemoTexture(std::uint32_t key, std::uint8_t shade) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t value = (x + y) % 2 == 0 ? shade : static_cast<std::uint8_t>(255 - shade);
            pixels.insert(pixels.end(), {value, value, value});
        }
    return TextureResource({key, 1, 0, 0, 4, 4, 0}, BitmapPayload(2, 4, 4, 24, 0, 0, {}, pixels));
}

// A 4 x 4 24-bit bitmap of 2 x 2 plain quarters in the sheet's colours, the top left quarter first (the
// bitmap's rows run bottom up).
std::vector<std::uint8_t> DemoSheetTexture(std::uint32_t key) {
    std::vector<std::uint8_t> pixels;
    for (int y = 3; y >= 0; --y)
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t colour = DemoSheetColours[static_cast<std::size_t>((y / 2) * 2 + x / 2)];
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                                         static_cast<std::uint8_t>(colour >> 16)});
        }
    return TextureResource({key, 1, 0, 0, 4, 4, 0}, BitmapPayload(2, 4, 4, 24, 0, 0, {}, pixels));
}

// Native ids of the world session: load a world pack, switch a slot on.
constexpr int LoadWorldNative = 8006;
constexpr int ActivateSlotNative = 8001;

// A few value natives whose results the debug sphere native dumps to the log: a bit field (15), a random
// int of 0..9 and a snapped float (8), then the running track (0), the game time and a string's length (4).
constexpr const char* DemoValueDumps = " int 240\n int 4\n int 4\n lib 10522\n"
                                       " int 0\n int 10\n lib 6046\n"
                                       " float 7\n float 2\n lib 6126\n"
                                       " lib 4112\n"
                                       " lib 6035\n lib 7101\n string \"demo\"\n lib 13601\n"
                                       " lib 4112\n";

// The world script's game state, dumped by the debug sphere native: its persistent record bound and
// written, the rewind recording started, a 30 s timer started, a resource variant set; then the record's
// value (7), whether the rewind records and the timer's remaining seconds (30); the variant (3) with a
// game-time freeze's depth (1) and the depth after its end (0).
constexpr const char* DemoGameStateDumps = " int 167833761\n lib 16007\n int 7\n lib 16002\n"
                                           " lib 15786\n int 5\n float 30\n lib 7118\n"
                                           " int 7\n int 3\n lib 8042\n"
                                           " lib 16005\n lib 15793\n int 5\n lib 7112\n lib 4112\n"
                                           " int 7\n lib 8041\n lib 7105\n lib 7106\n lib 4112\n";

// The world view: the sign becomes the camera (the previous camera dropped) and the field of view is set.
// The colour diffusion the screen effects start with blooms every pixel of full alpha at intensity 128:
// the demo's opaque surfaces all have it, so the world turns it down to a soft glow (effect 21's
// intensity, parameter 5).
std::string DemoViewSetUp() {
    return " object " + std::to_string(DemoSignKey) +
           "\n op select\n int 0\n lib 12500\n lib 4113\n"
           " int 0\n float " +
           std::to_string(DemoFieldOfView) + "\n lib 12505\n" +
           " int 21\n int 1\n int 5\n float " + std::to_string(DemoDiffusionIntensity) + "\n lib 15600\n";
}

// The map screen: opened once half a second of game time has passed (asked again each step until it is
// open); the script rumble switch, whether the map screen is open and the slot of a centred screen text
// shown over it are dumped (1, 1, 0); half a second later it is closed again the same way.
constexpr const char* DemoMapScreen = "map:\n lib 19000\n lib 19002\n ifnonzero opened\n yield map\n"
                                      "opened:\n lib 7016\n lib 19002\n"
                                      " string \"MAP\"\n int -1\n float 16\n int 1\n float 0.5\n float 0.5\n"
                                      " lib 17550\n lib 4112\n"
                                      "unmap:\n lib 19001\n lib 19002\n ifzero closed\n yield unmap\n"
                                      "closed:\n";

// The front-end variant's track: UI command 4 (its answer kept in the second variable), then a park.
constexpr const char* DemoFrontEndTrack = "var int 4\n int 4\n int 0\n lib 16186\n op assign\n"
                                          "park:\n yield park\n";

// The map variant's track: the map screen opened as soon as it opens (as DemoMapScreen does), markers 1
// and 2 (map movies 1 and 2, not highlighted) added, then a park: the map sequence runs until a skip.
constexpr const char* DemoMapSequenceTrack = "map:\n lib 19000\n lib 19002\n ifnonzero opened\n yield map\n"
                                             "opened:\n int 1\n int 0\n lib 19004\n int 2\n int 0\n lib 19004\n"
                                             "park:\n yield park\n";

// Track 0 of the world script: the first pack loads directly (no streamer turn has run yet), slot 0 (the
// super world) is switched on, the value and game-state dumps are logged, the world view is set up, a few
// steps pass, then the second pack streams on the loader thread, and the map screen opens and closes.
// The track then parks on a yield of its own.
std::string WorldScriptTrack(const DemoOptions& options) {
    if (options.frontEnd)
        return DemoFrontEndTrack;
    if (options.mapSequence)
        return DemoMapSequenceTrack;
    std::string text = "int " + std::to_string(DemoFirstPackKey) + "\n lib " +
                       std::to_string(LoadWorldNative) + "\n int 0\n lib " +
                       std::to_string(ActivateSlotNative) + "\n" + DemoValueDumps + DemoGameStateDumps +
                       DemoViewSetUp();
    for (int i = 0; i < DemoWaitSteps; ++i)
        text += " yield w" + std::to_string(i) + "\nw" + std::to_string(i) + ":\n";
    text += " int " + std::to_string(DemoSecondPackKey) + "\n lib " + std::to_string(LoadWorldNative) + "\n";
    text += DemoMapScreen;
    text += "park:\n yield park\n";
    return text;
}

// The drawn scene of the first pack (the second pack carries it again under other keys).
DemoContent FirstPackScene() {
    return DemoSceneContent(0);
}

// The start world's pack: the records of its AI resource in the order the load reads them.
std::vector<std::uint8_t> StartWorldPack(const DemoOptions& options) {
    constexpr std::uint32_t model = 0x0A000020u, code = 0x0A000021u, variables = 0x0A000022u;
    VariableSetWriter values = VariableSetWriter().Int(0x51, 0);
    if (options.frontEnd)
        values.Int(0x52, 0);
    ScriptResources r;
    r.Resource(DemoStartWorldKey, model)
        .Items(model, {{code, ".ofc"}, {variables, ".ova"}})
        .Code(code, WorldScriptTrack(options))
        .Variables(variables, values.Track(0, code));
    return r.Pack().Take();
}

// The second pack's world: the drawn scene (DemoSceneContent), the floor and the falling body again
// (DemoCollisionContent), the deck music trigger, and a scripted object whose AI resource follows it in
// the pack, with a track that counts its steps and tests its overlap with reference object 0, which logs
// a line whenever the answer changes. The first pack's objects go when this one streams in; the body
// loaded again under its own key names itself reference object 0 once more, so the trigger watches it.
std::vector<std::uint8_t> TriggerWorldPack(const DemoOptions& options) {
    constexpr std::uint32_t resource = 0x0A000030u, model = 0x0A000040u, code = 0x0A000041u,
                            variables = 0x0A000042u;
    GaoWriter trigger(false, DemoGame);
    trigger.name = "deck music trigger";
    trigger.mask = 0x2000 | 0x20;
    trigger.aiModelKey = resource;
    // The drawn scene again under other keys, so that it stays when the first pack goes, and the body
    // with its floor. Their objects come before the trigger: at each depth their records come before the
    // trigger script's, as the load asks for them.
    const DemoContent parts[] = {DemoSceneContent(DemoSceneSecondKeys), DemoCollisionContent(),
                                 DemoStayingSignContent()};
    std::vector<PackObject> objects;
    for (const DemoContent& part : parts)
        objects.insert(objects.end(), part.objects.begin(), part.objects.end());
    objects.push_back({DemoDeckMusicTriggerKey, trigger.Bytes()});
    ScriptResources script, items, track;
    script.Resource(resource, model);
    items.Items(model, {{code, ".ofc"}, {variables, ".ova"}});
    std::string steps = "var int 0\n op inc\n var int 4\n int 0\n lib 6032\n lib 11004\n op assign\n";
    // On its first step the trigger writes the staying sign's line.
    steps += " var int 0\n int 1\n op eq\n ifzero signed\n" + DemoStayingSignLines() + "signed:\n";
    VariableSetWriter values = VariableSetWriter().Int(0x51, 0).Int(0x52, 0);
    if (options.inGameMenu) {
        // On its first step the trigger sends UI command 5: the in-game menu opens over the world.
        steps += " var int 0\n int 1\n op eq\n ifzero sent\n var int 8\n int 5\n int 0\n lib 16186\n"
                 " op assign\nsent:\n";
        values.Int(0x53, 0);
    }
    track.Code(code, steps).Variables(variables, values.Track(2, code));
    const std::vector<std::uint8_t> levels[] = {script.Pack().Take(), items.Pack().Take(),
                                                track.Pack().Take()};
    std::vector<std::uint8_t> pack = WorldPackBytes(DemoSecondPackWorld, objects);
    for (std::size_t depth = 0; depth < 3; ++depth) {
        for (const DemoContent& part : parts) {
            const std::vector<std::uint8_t>& records = depth == 0   ? part.records
                                                       : depth == 1 ? part.nestedRecords
                                                                    : part.deeperRecords;
            pack.insert(pack.end(), records.begin(), records.end());
        }
        pack.insert(pack.end(), levels[depth].begin(), levels[depth].end());
    }
    // The staying sign's font as the texture pass reads it (described, then completed), its glyph table
    // after it.
    const DemoFontResources signFont = DemoFont(DemoStayingSignFontTexture, DemoStayingSignFontDescriptor);
    const std::vector<std::uint8_t> textures = PackWriter()
                                                   .Record(DemoStayingSignFontTexture, signFont.texture)
                                                   .Record(DemoStayingSignFontTexture, signFont.texture)
                                                   .Record(DemoStayingSignFontDescriptor, signFont.descriptor)
                                                   .Take();
    pack.insert(pack.end(), textures.begin(), textures.end());
    return pack;
}

// The first pack's world: a plain object, then the objects each part of the demo adds, with its
// navigation. The load reads the records through a queue, one turn after another, and the pack holds them
// in that order: the world record; the grid set, the object list and the network set it names; the grids,
// the objects and the network; the grids' cell payloads and the records the objects name; then the
// records those name, and the ones those name; last what the objects' set-up asks for.
std::vector<std::uint8_t> FirstPackWorldPack() {
    std::vector<PackObject> objects{{0x0A001001u, GaoWriter(false, DemoGame).Bytes()}};
    std::vector<std::uint8_t> records, nested, deeper, setUp;
    for (DemoContent (*part)() :
         {DemoModifierContent, DemoCollisionContent, DemoMotionContent, DemoChainContent, DemoTetherContent,
          DemoWaterContent, DemoNavigationContent, DemoWaveTrailContent, DemoAnimationContent,
          DemoCameraZoneContent, DemoSlottedContent, DemoValueContent, DemoEffectSetContent,
          DemoParticlePassContent, DemoObjectNativesContent, DemoAnimationNativesContent,
          DemoRenderNodeContent, DemoNavigationNativesContent, DemoLitObjectContent,
          DemoVisualNativesContent, DemoSoundVolumeContent, FirstPackScene}) {
        DemoContent content = part();
        objects.insert(objects.end(), content.objects.begin(), content.objects.end());
        records.insert(records.end(), content.records.begin(), content.records.end());
        nested.insert(nested.end(), content.nestedRecords.begin(), content.nestedRecords.end());
        deeper.insert(deeper.end(), content.deeperRecords.begin(), content.deeperRecords.end());
        setUp.insert(setUp.end(), content.setUpRecords.begin(), content.setUpRecords.end());
    }
    const DemoNavigation navigation = DemoWorldNavigation();
    ZizWriter ziz;
    ziz.gridSetKey = navigation.gridSetKey;
    ziz.networkKey = navigation.networkSetKey;
    ziz.objectListKey = DemoFirstPackWorld + 0x800;
    std::vector<std::uint32_t> keys;
    for (const PackObject& object : objects)
        keys.push_back(object.key);

    PackWriter pack;
    pack.Record(DemoFirstPackWorld, ziz.Bytes());
    pack.Bytes(navigation.gridSet);
    pack.Record(ziz.objectListKey, WordList(keys));
    pack.Bytes(navigation.networkSet);
    pack.Bytes(navigation.grids);
    for (const PackObject& object : objects)
        pack.Record(object.key, object.bytes);
    pack.Bytes(navigation.networks);
    pack.Bytes(navigation.payloads);
    pack.Bytes(records);
    pack.Bytes(nested);
    pack.Bytes(deeper);
    pack.Bytes(setUp);
    // The textures the world's texture pass reads after its objects, as it asks for them (described in key
    // order, then completed): the lit object's two layers, the particle object's sprite sheet and the
    // sign's font, whose glyph table the completed font reads next.
    const DemoFontResources signFont = DemoFont(DemoSignFontTexture, DemoSignFontDescriptor);
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::uint32_t texture : DemoLitLayerTextures)
            pack.Record(texture, DemoTexture(texture, static_cast<std::uint8_t>(texture * 40)));
        pack.Record(DemoParticleSheetTexture, DemoSheetTexture(DemoParticleSheetTexture));
        pack.Record(DemoSignFontTexture, signFont.texture);
    }
    pack.Record(DemoSignFontDescriptor, signFont.descriptor);
    return pack.Take();
}

} // namespace

MainArchiveWriter DemoMainArchive(const DemoOptions& options) {
    MainArchiveWriter archive;
    archive.StartWorldKey(DemoStartWorldKey);
    std::uint32_t textureKey = 0x0B000001u;
    for (const std::uint32_t world : DemoWorldKeys) {
        std::vector<std::uint32_t> keys;
        PackWriter pack;
        for (std::size_t i = 0; i < DemoTexturesPerWorld; ++i, ++textureKey) {
            keys.push_back(textureKey);
            pack.Record(textureKey, DemoTexture(textureKey, static_cast<std::uint8_t>(textureKey * 40)));
        }
        archive.World(world, keys);
        // A world's pack is stored under the world key folded to its pack key.
        archive.Pack(Engine::Resource::NormalizeKey(world), pack.Take());
    }
    archive.Levels(0, std::vector<std::uint32_t>(DemoWorldKeys.begin(), DemoWorldKeys.end()));

    archive.Pack(Engine::Resource::NormalizeKey(DemoStartWorldKey), StartWorldPack(options));
    archive.Pack(Engine::Resource::NormalizeKey(DemoFirstPackWorld), FirstPackWorldPack());
    AddListPack(archive, DemoFirstPackKey, WorldListWriter().World(DemoFirstPackWorld));
    archive.Pack(Engine::Resource::NormalizeKey(DemoSecondPackWorld), TriggerWorldPack(options));
    AddListPack(archive, DemoSecondPackKey, WorldListWriter().World(DemoSecondPackWorld));
    archive.Pack(DemoMenuPackKey, DemoFrontMenuPack());
    archive.Pack(DemoLanguagePackKey, PackWriter()
                                          .Record(DemoTranslatedRecordKey, "Demo text")
                                          .Record(DemoTranslatedRecordKey + 1, "Kept text")
                                          .Take());
    return archive;
}

namespace {

void WriteDemoData(const std::filesystem::path& folder) {
    VurDataWriter archive;
    archive.Ini(
        std::string("[General]\r\nLanguage=English\r\n\r\n[P_ControlsMenu]\r\nKeyboard=Keyboard\r\n\r\n"
                    "[Keys]\r\nIOD_1_0=") +
        DemoLeftMouseName +
        "\r\nIOD_1_1=Right Mouse\r\nIOD_1_2=Middle Mouse\r\nIOD_1_3=Mouse 4\r\nIOD_1_4=Mouse 5\r\n"
        "IOD_2_48=D-Pad Up\r\nIOD_2_49=D-Pad Down\r\nIOD_2_50=D-Pad Left\r\nIOD_2_51=D-Pad Right\r\n\r\n"
        "[KeysLong]\r\nIOD_2_56=Left Stick Button\r\nIOD_2_57=Back Button\r\nIOD_2_62=A Button\r\n");
    archive.Write(folder);
}

} // namespace

void WriteDemoLanguagePack(const std::filesystem::path& folder) {
    const std::filesystem::path pack = folder / "Languages" / "Demo";
    std::filesystem::create_directories(pack);
    WriteDemoData(pack);
    MainArchiveWriter translated;
    translated.Pack(DemoLanguagePackKey, PackWriter()
                                             .Record(DemoTranslatedRecordKey, DemoTranslatedText)
                                             .Record(DemoTranslatedRecordKey + 1, "Kept text")
                                             .Record(DemoAddedRecordKey, "An added record")
                                             .Take());
    translated.Write(pack, DemoGame);
    WriteFixtureFile(pack / SubtitleFileOf(DemoGame),
                     SubtitleFileWriter()
                         .Sound("0x00440001", {{0.0, 2.0, "A tone from the deck", "Deck"}})
                         .Movie("Video/cine_010.bik", {{1.0, 3.0, "The opening movie"}})
                         .Text(/*indented=*/true));
    WriteFixtureFile(folder / "settings.ini",
                     std::string("[game]\ntext_language = ") + DemoTextLanguage + "\n");
}

void WriteDemoMenuTexts(const std::filesystem::path& folder) {
    WriteDemoData(folder);
    std::vector<TqmSection> sections{
        {"MainMenu", {{"NewGame", DemoNewGameText}, {"Options", "Options"}, {"Quit", "Quit"}}},
        {"P_ControlsMenu", {{"Title", "Controls"}}}};
    for (TqmSection& section : DemoFrontPageTexts())
        sections.push_back(std::move(section));
    MenuTree(folder).Write("demo.tqm", TqmPackage("Demo", sections));
}

std::filesystem::path WriteDemoFolder(const std::filesystem::path& folder, const DemoOptions& options) {
    std::filesystem::create_directories(folder);
    WriteDemoMenuTexts(folder);
    WriteDemoSound(folder);
    WriteDemoLanguagePack(folder);
    if (options.mapSequence)
        VideoTree(folder / "Video").Mp4("NavMap01.mp4", DemoFirstMapFrames).Mp4("NavMap02.mp4", DemoSecondMapFrames);
    return DemoMainArchive(options).Write(folder, DemoGame);
}

} // namespace Karnwick::Testing
