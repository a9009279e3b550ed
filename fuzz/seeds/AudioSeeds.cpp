// Seeds of the audio asset readers: audio archive indexes, audio projects of the three formats, and banks
// of the three formats with events of every node type and items of every kind.
#include "seeds/SeedWriter.h"
#include "support/AudioArchiveWriter.h"
#include "support/AudioAssetKit.h"
#include "support/AudioBankWriter.h"
#include "support/AudioProjectWriter.h"
#include "support/AudioThemeKit.h"
#include "support/RequestKit.h"
#include "support/EventGraphKit.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;
namespace Vusk = Engine::Audio::Vusk;

namespace {

// Choice: the BIG's size in units of 97 bytes.
void FatSeeds(SeedWriter& out) {
    AudioArchiveWriter archive;
    archive.Entry("Sound\\GameSnd.sp0", std::string(60, 'p'))
        .Entry("sound/common.sb0", std::string(100, 'b'));
    // One name differs from the record above only in its capitals and the other is empty, two
    // cases that a lookup by name has to settle.
    archive.Entry("SOUND/COMMON.SB0", "a second spelling").Entry("", "empty name");
    const AudioArchiveFiles files = archive.Build();
    // The division rounds down and the added one makes the claimed size exceed the real one: 187
    // bytes, the four contents without padding, give 187 / 97 + 1 = 2, which stands for 194. The
    // cast holds for archives below 24735 bytes.
    out.Add("audio_fat", "four-records", files.fat, static_cast<std::uint8_t>(files.big.size() / 97 + 1));
    AudioArchiveWriter one;
    one.Entry("sound/english/line.wav", "x");
    out.Add("audio_fat", "one-record", one.Build().fat, 1);
    // No index bytes and a BIG of size 0: the input is the choice byte alone.
    out.Add("audio_fat", "empty", std::vector<std::uint8_t>{}, 0);
}

AudioProjectWriter SeedProject(int format) {
    Vusk::EnvironmentPreset preset;
    preset.id = 3;
    preset.decayTime = 1.5f;
    preset.environmentSize = 7.5f;
    preset.flags[5] = true;
    AudioProjectWriter project(format);
    // Formats 1 and 2 are marked as localised, format 0 is not.
    project.Localised(format != 0).Preset(preset).Theme(4).Theme(9);
    project.Value({1, 2, 0.5f, 0.25f, 1.0f, 2.0f});
    // The three sets cover an ordinary name with two banks, a name that is written as a
    // hexadecimal number, and a set without banks.
    project.BankSet("common", {"fx", "mus"}).BankSet("0x0a000100", {"abc"}).BankSet("none", {});
    project.StreamedFile(0, "line.wav", true).StreamedFile(1, "Music\\Deck.bin", false);
    return project;
}

// Choice: the format, its magic written over the input's.
void ProjectSeeds(SeedWriter& out) {
    // Each format gives a filled project and one with nothing added to the writer. The choice must
    // be the format the project was built in, because its magic replaces the one in the input, and
    // another would have the body read by the wrong layout.
    for (int format = 0; format < 3; ++format) {
        out.Add("audio_project", "full-" + std::to_string(format), SeedProject(format).Build(),
                static_cast<std::uint8_t>(format));
        out.Add("audio_project", "bare-" + std::to_string(format), AudioProjectWriter(format).Build(),
                static_cast<std::uint8_t>(format));
    }
}

// Extends a tone bank rather than starting empty, so the events and items added here follow
// whatever ToneBank has put in.
AudioBankWriter RichBank(int format) {
    AudioBankWriter bank = ToneBank(format, 0x100);
    // The event ids run from 0x102 to 0x10B, one for each node type from 2 to 11, clear of the
    // 0x100 handed to ToneBank.
    for (std::uint32_t type = 2; type <= 11; ++type) {
        Vusk::Event event;
        event.eventId = 0x100 + type;
        event.nodeType = type;
        event.index = 1;
        event.pitchInputScale = 256 * 256;
        event.caseCount = 1;
        bank.Event(event);
    }
    Vusk::Item named;
    named.kind = 1;
    named.namedFile = true;
    named.fileName = "line.wav";
    named.coded = true;
    named.codecId = 4;
    named.introBytes = 64;
    named.introFrames = 32;
    named.sampleRate = 22050;
    named.bitsPerSample = 16;
    named.channels = 2;
    named.strings = {{"line", 1}};
    bank.Item(named);
    Vusk::Item multichannel;
    multichannel.kind = 6;
    multichannel.location = 2;
    // regionSize matches one part as plain samples: 8 frames of one 16-bit channel are 8 * 2 = 16
    // bytes. The two equal parts together come to 32, the size of the payload added at the end.
    multichannel.regionSize = 16;
    Vusk::ChannelPart part;
    part.sampleRate = 48000;
    part.bitsPerSample = 16;
    part.channels = 1;
    part.codecId = 1;
    part.frameCount = 8;
    multichannel.channelParts = {part, part};
    bank.Item(multichannel);
    Vusk::Item layered;
    layered.kind = 7;
    Vusk::ChildEntry child;
    // Index 0 is the bank's first item, added before this one, so the layered item does not
    // contain itself.
    child.itemIndex = 0;
    child.hasMuteBit = true;
    child.muteBit = 2;
    Vusk::Curve curve;
    curve.mode = 0;
    curve.layerValueIndex = 3;
    // The second point is 100 * 65536, so the curve is a straight line that rises by 65536 for
    // each unit of the first number.
    curve.points = {{0, 0}, {100, 6553600}};
    child.curves = {curve};
    layered.children = {child};
    bank.Item(layered);
    Vusk::Item table;
    table.kind = 4;
    table.tableEntries = {{0, 1, true}, {1, 2, false}};
    bank.Item(table);
    Vusk::Item timed;
    timed.kind = 5;
    timed.duration = 1.25;
    // A value near the top of the unsigned range; taken as a signed 32-bit number it would be
    // -65536.
    timed.kind5Time = 0xFFFF0000u;
    bank.Item(timed);
    // The payload and the segment differ in length and in fill byte, so bytes taken from the wrong
    // one can be told apart.
    const std::vector<std::uint8_t> payload(32, 0x11);
    bank.Payload(payload);
    bank.Segment(1, std::vector<std::uint8_t>(40, 0x22));
    return bank;
}

// Choice: the project's format, its magic written over the input's.
void BankSeeds(SeedWriter& out) {
    for (int format = 0; format < 3; ++format) {
        const auto choice = static_cast<std::uint8_t>(format);
        out.Add("audio_bank", "tone-" + std::to_string(format),
                ToneBank(format, 0x440, 440, 44000, 200).Build().bytes, choice);
        out.Add("audio_bank", "rich-" + std::to_string(format), RichBank(format).Build().bytes, choice);
    }
}

// Choice: the format of the bank of theme parts (0 a mono sample, 1 a stereo sample, 2 a multichannel
// item, 3 a silence, 4 a positional sample).
void ThemeSeeds(SeedWriter& out) {
    // The loop indexes 1 and 2 used below both lie within these four entries. A loopCount of 0
    // makes the endless loop, and fields not named in the braces keep their defaults.
    const std::vector<ThemeEntry> grouped{{0, 1, 0, 2}, {2, 0, 1, 0}, {3, 0, 0, 0}, {1, 0, 0, 0}};
    for (int format = 0; format < 3; ++format) {
        const auto choice = static_cast<std::uint8_t>(format);
        const std::string suffix = "-" + std::to_string(format);
        out.Add("audio_theme", "grouped" + suffix, ThemePayload(grouped, {.loopIndex = 2, .loopCount = 3}),
                choice);
        out.Add("audio_theme", "endless-terminal" + suffix,
                ThemePayload(grouped, {.loopIndex = 1, .loopCount = 0, .terminalPart = 4}), choice);
        out.Add("audio_theme", "single" + suffix, ThemePayload({{4, 1, 1, 3}}, {}), choice);
        out.Add("audio_theme", "nested" + suffix, ThemePayload({{0, 1, 0, 2}, {1, 1, 1, 2}}, {}), choice);
    }
}

// Choice: the format (choice % 3); bit 2 makes the switch values valid, bit 3 keeps the saved context,
// the upper bits are the switch values.
void ItemTableSeeds(SeedWriter& out) {
    // Writes each value low byte first, whatever the machine's own byte order: 0x100 becomes 00 01
    // 00 00.
    const auto words = [](std::initializer_list<std::uint32_t> values) {
        std::vector<std::uint8_t> bytes;
        for (const std::uint32_t v : values)
            for (int k = 0; k < 4; ++k)
                bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        return bytes;
    };
    // The tables follow directly after the fixed fields, so every table offset counts from here.
    const auto at = static_cast<std::uint32_t>(ItemTableFieldBytes);
    // A sequence of four entries with a loop over 1..2 twice, a switch of two cases, a theme of two parts.
    const std::vector<std::uint8_t> tables = [&] {
        // The sequence and the cases take four words each, so 16 bytes apiece, which puts the
        // cases at offset 16 and the theme at 32. The offsets in the fields below rely on these
        // lengths.
        std::vector<std::uint8_t> t = words({0, 3, 1, 3});
        const std::vector<std::uint8_t> cases = words({0, 0, 4, 1});
        const std::vector<std::uint8_t> theme = words({0, 1, 0, 2, 0, 3, 0, 1, 0, 0});
        t.insert(t.end(), cases.begin(), cases.end());
        t.insert(t.end(), theme.begin(), theme.end());
        return t;
    }();
    // The loop range is packed into one word, its first index in the low byte and its last in the
    // next: 1 | (2 << 8) is 0x201.
    const ItemTableFields loops{at, 4, 1 | (2 << 8), 1, 2, at + 16, 2, 0x100, 0xFFFFFFFFu, at + 32, 2, 0, 3, 0xFFFFFFFFu};
    for (int format = 0; format < 3; ++format) {
        const std::string suffix = "-" + std::to_string(format);
        // The 4 sets bit 2, for valid switch values, and the 16 is the lowest of the upper bits,
        // so the switch values start from 1.
        out.Add("audio_item_tables", "loops" + suffix, ItemTablesPayload(loops, tables),
                static_cast<std::uint8_t>(format + 4 + 16));
        // Only the sequence count is lowered and the tables shrink to one word. The loop over 1..2
        // now lies outside the sequence, and the switch and theme offsets point past the end of
        // the data. The 8 in the choice sets bit 3, to keep the saved context.
        ItemTableFields cycle = loops;
        cycle.sequenceCount = 1;
        out.Add("audio_item_tables", "short" + suffix, ItemTablesPayload(cycle, words({5})),
                static_cast<std::uint8_t>(format + 8));
    }
}

} // namespace

void EventGraphSeeds(SeedWriter& out) {
    using namespace Engine::Audio;
    Vusk::Event sequence;
    sequence.eventId = 30;
    sequence.nodeType = 4;
    // The largest index there is, set together with allEvents.
    sequence.index = 0xFFFFFFFFu;
    sequence.allEvents = true;
    sequence.fadeTime = 0x8000;
    sequence.nextIndex = 3;
    Vusk::Event cases;
    cases.eventId = 31;
    cases.nodeType = 11;
    cases.index = 1;
    cases.caseCount = 2;
    cases.defaultTargetIndex = 1;
    Vusk::Event played = PlayNode(32, 1);
    played.nodeType = 9;
    played.pitchVariation = 0x4000;
    played.pitchInputEnabled = played.volumeInputEnabled = played.panInputEnabled = true;
    played.liveParameters = true;
    // The ids do not follow the list's order (29, 33, 30, 31, 32), so an id cannot stand in for a
    // position. The case table has two rows, as many as caseCount says, and names the ids 33 and
    // 32.
    const std::vector<Vusk::Event> events{HoldSwitch(29, 1), KeyLevelNode(33, -6.0f), sequence, cases, played};
    const std::vector<std::uint8_t> table = CaseTable({{33, 0}, {32, 1}});
    for (int format = 0; format < 3; ++format)
        out.Add("audio_event_graph", "graph-" + std::to_string(format), EventGraphInput(format, events, table),
                static_cast<std::uint8_t>(format + 3 * 8));
}

void WriteAudioSeeds(SeedWriter& out) {
    EventGraphSeeds(out);
    ItemTableSeeds(out);
    ThemeSeeds(out);
    FatSeeds(out);
    ProjectSeeds(out);
    BankSeeds(out);
}

} // namespace Karnwick::Fuzz
