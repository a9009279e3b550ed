/*
 * Checks that DecodeProject turns the bytes of a written project back into the same Project in
 * formats 0, 1 and 2, and that it refuses damaged input without touching its target.
 * AudioProjectWriter both builds the bytes and supplies the expected result, so the tests need no
 * stored files. FullProject gives a project that decodes; the round trip compares it whole, while
 * the refusal cases change one thing in it before building. Truncated files are tried last.
 */
#include "audio/vusk/Project.h"

#include "support/AudioProjectWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Engine::Audio::Vusk;
using Karnwick::Testing::AudioProjectWriter;
using Table = AudioProjectWriter::Table;

namespace {

// Neighbouring fields get different values, so a decoder that reads one field from the next one's
// place fails the comparison. Two presets from here differ in their id alone.
EnvironmentPreset Hall(std::uint32_t id) {
    EnvironmentPreset preset;
    preset.id = id;
    preset.room = -1000;
    preset.roomHF = -500;
    preset.roomLF = 0;
    preset.roomRolloffFactor = 0.25f;
    preset.decayTime = 2.5f;
    preset.decayHFRatio = 0.8f;
    preset.decayLFRatio = 1.1f;
    preset.reflections = -2000;
    preset.reflectionsDelay = 0.02f;
    preset.reflectionsPan = {0.1f, 0.0f, -0.1f};
    preset.reverb = 200;
    preset.reverbDelay = 0.03f;
    preset.reverbPan = {0.0f, 0.5f, 0.0f};
    preset.environmentSize = 20.0f;
    preset.environmentDiffusion = 1.0f;
    preset.echoTime = 0.25f;
    preset.echoDepth = 0.1f;
    preset.modulationTime = 0.3f;
    preset.modulationDepth = 0.2f;
    preset.hfReference = 5000.0f;
    preset.lfReference = 250.0f;
    preset.airAbsorptionHF = -5.0f;
    // The pattern is not symmetric: read in reverse order, index 2 would come out true instead of
    // false.
    preset.flags = {true, false, false, true, false, true, false, true};
    return preset;
}

// A project with something in every table.
AudioProjectWriter FullProject(int format) {
    AudioProjectWriter project(format);
    project.Localised(true).HeaderValue(0.75f).Preset(Hall(7)).Preset(Hall(9));
    // The sixth number is nonzero for format 2 alone; the other formats are given 0 there.
    project.Value({1, 2, 0.5f, 1.5f, -2.0f, format == 2 ? 4.0f : 0.0f}).Value({3, 4, 0, 0, 0, 0});
    project.Theme(11).Theme(-3);
    // Covers a set with two banks, a set with none, and a name that looks like a hexadecimal
    // number but must stay text.
    project.BankSet("Common", {"mus", "fx"}).BankSet("empty", {}).BankSet("0x0a000100", {"abc"});
    project.StreamedFile(0, "Music\\Theme.ogg", false).StreamedFile(0, "lines/hello.wav", true);
    // 255 is the highest index these tests use; the round trip looks for exactly one file there,
    // while index 0 holds two.
    project.StreamedFile(255, "last.wav", true);
    return project;
}

TEST(AudioProjectDecoder, EveryFormatDecodesWhatWasWritten) {
    for (int format = 0; format < 3; ++format) {
        SCOPED_TRACE(format);
        AudioProjectWriter writer = FullProject(format);
        writer.SpareStreamedBytes(5);
        Project project;
        ASSERT_TRUE(DecodeProject(writer.Build(), project));
        EXPECT_TRUE(Karnwick::Testing::SameProject(project, writer.Expected()));
        EXPECT_EQ(project.formatIndex, static_cast<std::uint32_t>(format));
        EXPECT_EQ(project.hasHeaderValue, format != 0);
        // Format 0 has no value table, so the two rows FullProject adds are absent from the
        // decoded project.
        EXPECT_EQ(project.valueTable.size(), format == 0 ? 0u : 2u);
        // FullProject sets no distances, so 100 and -1 are not values chosen by this test's input.
        EXPECT_EQ(project.distanceDefaults[1], 100.0f);
        EXPECT_EQ(project.distanceDefaults[2], -1.0f);
        EXPECT_EQ(project.streamedFiles[255].size(), 1u);
        EXPECT_EQ(project.environmentPresets[1].flags[5], true);
    }
}

TEST(AudioProjectDecoder, RefusalsLeaveTheTargetAsItWas) {
    // Both patterns have all exponent bits set; a nonzero fraction makes the first a NaN, a zero
    // fraction makes the second an infinity. As raw words they can also be put into integer
    // fields, where they are ordinary numbers and must decode.
    const std::uint32_t nan = 0x7FC00000u;
    const std::uint32_t infinity = 0x7F800000u;
    // Several cases come in pairs around a limit: a flag word of 255 decodes and 256 does not, a
    // bank name of 3 characters decodes and 4 does not. An offset far past the section is accepted
    // when its count is 0.
    struct Case {
        const char* what;
        std::function<void(AudioProjectWriter&)> change;
        bool decodes;
        int fromFormat = 0; // the case applies to this format and the later ones
    } const cases[] = {
        {"a streamed-file section of size 0", [](AudioProjectWriter& w) { w.StreamedSectionSize(0); }, false},
        {"a preset count of -1", [](AudioProjectWriter& w) { w.Count(Table::Presets, -1); }, false},
        {"a theme count of -1", [](AudioProjectWriter& w) { w.Count(Table::Themes, -1); }, false},
        {"a bank-set count of -1", [](AudioProjectWriter& w) { w.Count(Table::BankSets, -1); }, false},
        {"a value count of -1", [](AudioProjectWriter& w) { w.Count(Table::Values, -1); }, false, 1},
        {"a theme count past the section", [](AudioProjectWriter& w) { w.Count(Table::Themes, 100); }, false},
        {"a count of 0 at an offset past the section",
         [](AudioProjectWriter& w) { w.Count(Table::Themes, 0).Offset(Table::Themes, 0x7FFFFFF0); }, true},
        {"a preset flag word of 256", [](AudioProjectWriter& w) { w.PresetFlagWord(1, 256); }, false},
        {"a preset flag word of 255", [](AudioProjectWriter& w) { w.PresetFlagWord(1, 255); }, true},
        {"a NaN in a checked float", [](AudioProjectWriter& w) { w.PresetValueWord(0, 26, nan); }, false},
        {"an infinity in value 4", [](AudioProjectWriter& w) { w.PresetValueWord(0, 4, infinity); }, false},
        {"an infinity pattern in integer value 1",
         [](AudioProjectWriter& w) { w.PresetValueWord(0, 1, infinity); }, true},
        {"a NaN header value", [](AudioProjectWriter& w) { w.HeaderValueWord(nan); }, false, 1},
        {"a NaN in the value table",
         [](AudioProjectWriter& w) {
             // Adds a third row after the two good ones, so the check has to reach beyond the
             // first row.
             w.Value({0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0});
         },
         false, 1},
        {"a 4-character bank name", [](AudioProjectWriter& w) { w.BankSet("more", {"abcd"}); }, false, 2},
        {"a 3-character bank name", [](AudioProjectWriter& w) { w.BankSet("more", {"xyz"}); }, true, 2},
        {"a bank-set name of 36 characters",
         [](AudioProjectWriter& w) { w.BankSet(std::string(36, 's'), {}); }, false},
        {"a streamed name of 40 characters",
         [](AudioProjectWriter& w) { w.StreamedFile(3, std::string(40, 'n'), false); }, false},
        {"a header word of 31", [](AudioProjectWriter& w) { w.HeaderWord(31); }, false, 1},
        {"another tag", [](AudioProjectWriter& w) { w.Tag("BANX"); }, false},
        {"another magic", [](AudioProjectWriter& w) { w.Magic(0x00120008u); }, false},
        {"a data section inside the header", [](AudioProjectWriter& w) { w.DataSection(100, 50); }, false},
        {"a data section past the file", [](AudioProjectWriter& w) { w.DataSection(400, 0x100000); }, false},
    };
    for (int format = 0; format < 3; ++format)
        for (const Case& c : cases) {
            if (format < c.fromFormat)
                continue;
            SCOPED_TRACE(std::string(c.what) + " in format " + std::to_string(format));
            AudioProjectWriter writer = FullProject(format);
            // The change must come before Build, which produces the bytes that are decoded.
            c.change(writer);
            Project target;
            // FullProject's themes are 11 and -3, so 12345 can survive only if a refused decode
            // leaves the target alone.
            target.themeIds = {12345};
            const bool decoded = DecodeProject(writer.Build(), target);
            EXPECT_EQ(decoded, c.decodes);
            if (!decoded)
                EXPECT_EQ(target.themeIds, std::vector<std::int32_t>{12345});
        }
    // Too short for its format, or not even a magic.
    for (int format = 0; format < 3; ++format) {
        std::vector<std::uint8_t> bytes = FullProject(format).Build();
        // Smallest accepted lengths by format. Cutting to one byte less tries 159, 203 and 323
        // bytes.
        const std::size_t smallest[] = {160, 204, 324};
        bytes.resize(smallest[format] - 1);
        Project target;
        EXPECT_FALSE(DecodeProject(bytes, target)) << format;
        bytes.resize(7);
        EXPECT_FALSE(DecodeProject(bytes, target)) << format;
    }
}

} // namespace
