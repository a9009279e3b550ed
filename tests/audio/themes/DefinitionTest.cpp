/*
 * Checks how a theme stored in a sound bank becomes a playable sequence of parts. ThemeBankBuilder
 * lays out samples, silences and the theme, ParseDefinition turns one item of the built bank into
 * a Definition, and the tests then walk it with StepAt and NextStep or ask it for start times,
 * input formats and voice counts. Items are added first, because Parse builds the bank and reads
 * it in one go. Several tests share the parts of AbcBank, so that lengths and times can be worked
 * out by hand. The last test feeds in malformed themes and compares the error text.
 */
#include "audio/themes/Definition.h"

#include "support/AudioThemeKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace Engine::Audio;
using namespace Engine::Audio::Themes;
using Karnwick::Testing::ThemeBankBuilder;
using Karnwick::Testing::ThemeEntry;
using Karnwick::Testing::ThemeFields;

namespace {

// Parts A (0.1 s), B (0.2 s) and C (a 0.5 s silence) in a bank of the format.
struct AbcBank {
    // The durations follow from frames over rate: 4800 / 48000 = 0.1 s and 9600 / 48000 = 0.2 s.
    // All three differ, so a summed start time shows which parts went into it.
    explicit AbcBank(int format) : builder(format) {
        a = builder.Sample(1, 48000, 4800);
        b = builder.Sample(1, 48000, 9600);
        c = builder.Silence(0.5);
    }
    ThemeBankBuilder builder;
    std::uint32_t a = 0, b = 0, c = 0;
};

// A (opening a group of 2 repetitions), B (closing it), C (alone).
std::vector<ThemeEntry> AbGroupThenC(const AbcBank& bank) {
    // Each entry is the part, a flag that opens a group, a flag that closes it and the repetition
    // count. The count stands on the opening entry; the closing one carries 0.
    return {{bank.a, 1, 0, 2}, {bank.b, 0, 1, 0}, {bank.c, 0, 0, 0}};
}

// Throws on failure because the ASSERT macros need a function that returns void. The exception
// ends the calling test before it can use a missing definition.
Definition Parse(ThemeBankBuilder& builder, std::uint32_t theme) {
    // The text is preset so that a successful parse has to clear it; an untouched string would
    // fail the check below.
    std::string error = "stale";
    std::optional<Definition> definition = ParseDefinition(builder.Build(), theme, error);
    EXPECT_EQ(error, "");
    if (!definition)
        throw std::runtime_error("the theme does not parse");
    return std::move(*definition);
}

// Collects the parts as a player would meet them, one NextStep after another, until the theme ends
// or the cap is reached. Without the cap an endless theme would keep this loop running forever.
std::vector<std::uint64_t> Play(const Definition& definition, std::size_t most) {
    std::vector<std::uint64_t> parts;
    std::optional<Step> step = definition.StepAt(0);
    while (step && parts.size() < most) {
        parts.push_back(step->part);
        step = definition.NextStep(*step);
    }
    return parts;
}

} // namespace

TEST(AudioThemeDefinition, GroupsRepeatAndTheLoopSectionPlaysItsCount) {
    AbcBank bank(1);
    const std::uint32_t theme = bank.builder.Theme(AbGroupThenC(bank), {.loopIndex = 2, .loopCount = 3});
    const Definition d = Parse(bank.builder, theme);
    ASSERT_EQ(d.groups.size(), 2u);
    // One pass is (A B) twice plus C, so 2 * 2 + 1 = 5 steps.
    EXPECT_EQ(d.passLength, 5u);
    // The loop index 2 in the theme counts entries, while loopGroup counts groups: entry 2 is C,
    // which is group 1.
    EXPECT_EQ(d.loopGroup, 1u);
    EXPECT_EQ(d.loopLength, 1u);
    // The first pass already plays the loop section once, so a count of 3 adds two more: 5 + (3 -
    // 1) * 1 = 7.
    EXPECT_EQ(d.totalLength, 7u);
    const std::uint64_t a = bank.a, b = bank.b, c = bank.c;
    EXPECT_EQ(Play(d, 20), (std::vector<std::uint64_t>{a, b, a, b, c, c, c})) << "then the theme ends";
    EXPECT_EQ(d.StepAt(7), (Step{0, a, false})) << "the total length counts as 0";
    EXPECT_FALSE(d.TerminalStep());

    // A missing time becomes -1.0, so it can't pass for a real start at 0.
    const auto start = [&](std::uint64_t p) { return d.StartTimeOf(p).value_or(-1.0); };
    EXPECT_EQ(start(0), 0.0);
    EXPECT_NEAR(start(3), 0.1 + 0.2 + 0.1, 1e-4);
    // Position 5 is the second C: 2 * (0.1 + 0.2) for the repeated group plus one C of 0.5 gives
    // 1.1 s.
    EXPECT_NEAR(start(5), 1.1, 1e-4);
    EXPECT_NEAR(start(6), 1.6, 1e-4);
    EXPECT_EQ(start(7), 0.0);
    EXPECT_NEAR(d.RangeDuration(0, 3).value_or(-1.0), 0.4, 1e-4);
    EXPECT_EQ(d.RangeDuration(0, 0), 0.0);
}

TEST(AudioThemeDefinition, EndlessThemesWrapAndTerminalPartsEnd) {
    AbcBank bank(2);
    const std::uint32_t endless = bank.builder.Theme(
        {{bank.a, 0, 0, 0}, {bank.b, 0, 0, 0}, {bank.c, 0, 0, 0}}, {.loopIndex = 1, .loopCount = 0});
    const std::uint32_t ending =
        bank.builder.Theme(AbGroupThenC(bank), {.loopIndex = 2, .loopCount = 3, .terminalPart = bank.b});
    const std::uint64_t a = bank.a, b = bank.b, c = bank.c;
    const Definition wraps = Parse(bank.builder, endless);
    // With loop count 0 the total covers a single pass, and the endless part shows only in
    // NextStep, which goes from position 2 back to the loop entry at position 1.
    EXPECT_EQ(wraps.totalLength, 3u);
    EXPECT_EQ(Play(wraps, 8), (std::vector<std::uint64_t>{a, b, c, b, c, b, c, b}));
    EXPECT_EQ(wraps.NextStep({2, c, false}), (Step{1, b, false}));

    const Definition ends = Parse(bank.builder, ending);
    EXPECT_EQ(Play(ends, 20), (std::vector<std::uint64_t>{a, b, a, b, c, c, c, b}));
    // The terminal part sits just behind the 7 counted steps, at position 7, with its flag set.
    // That flag tells it apart from a plain position 7, which wraps to 0, and nothing follows it.
    EXPECT_EQ(ends.TerminalStep(), (Step{7, b, true}));
    EXPECT_FALSE(ends.NextStep({7, b, true}));
}

// The same theme with count 5 would reach 5 + 4 = 9 steps under the rule of format 1. In format 0
// it stays at 5, and the count decides only whether a step follows the last one: with 0 it goes
// on, with 1 or 5 it ends.
TEST(AudioThemeDefinition, LoopCountsInFormatZeroNeverLengthen) {
    for (const std::uint32_t count : {0u, 1u, 5u}) {
        AbcBank bank(0);
        const std::uint32_t theme =
            bank.builder.Theme(AbGroupThenC(bank), {.loopIndex = 2, .loopCount = count});
        const Definition d = Parse(bank.builder, theme);
        EXPECT_EQ(d.totalLength, 5u) << count;
        EXPECT_EQ(d.NextStep({4, bank.c, false}).has_value(), count == 0) << count;
    }
    AbcBank bank(1);
    const std::uint32_t once = bank.builder.Theme(AbGroupThenC(bank), {.loopIndex = 2, .loopCount = 1});
    const std::uint32_t endless = bank.builder.Theme(AbGroupThenC(bank), {.loopIndex = 2, .loopCount = 0});
    // In format 1 the counts 0 and 1 give equal lengths, so the total alone can't tell an endless
    // theme from one that plays once.
    EXPECT_EQ(Parse(bank.builder, once).totalLength, Parse(bank.builder, endless).totalLength);
}

TEST(AudioThemeDefinition, InputFormatsCoverEveryPart) {
    ThemeBankBuilder builder(1);
    const std::uint32_t stereo = builder.Sample(2, 48000, 480);
    const std::uint32_t pair = builder.Multichannel({{1, 44100}, {1, 44100}}, 441);
    const std::uint32_t theme = builder.Theme({{stereo, 0, 0, 0}, {pair, 0, 0, 0}}, {});
    // The pair has two mono 44.1 kHz channel parts but adds one format to the stereo one. The list
    // has two entries, as many as the pair has channel parts, not three.
    EXPECT_EQ(Parse(builder, theme).inputFormats, (std::vector<InputFormat>{{2, 48000}, {1, 44100}}));

    ThemeBankBuilder quiet(1);
    const std::uint32_t silence = quiet.Silence(1.0);
    const std::uint32_t silent = quiet.Theme({{silence, 0, 0, 0}}, {});
    // A theme made of silence alone names no format of its own and gets one mono 48 kHz input.
    EXPECT_EQ(Parse(quiet, silent).inputFormats, (std::vector<InputFormat>{{1, 48000}}));
}

TEST(AudioThemeDefinition, APartWithoutDurationEmptiesTheTimesAcrossItsGroup) {
    AbcBank bank(1);
    // 40000 frames at 1 Hz last 40000 s, above the limit of a signed 16.16 value, just under
    // 32768.
    const std::uint32_t endless = bank.builder.Sample(1, 1, 40000); // longer than a 16.16 duration holds
    const std::uint32_t theme = bank.builder.Theme(
        {{bank.a, 0, 0, 0}, {bank.b, 1, 0, 2}, {endless, 0, 1, 0}, {bank.c, 0, 0, 0}}, {.loopCount = 1});
    const Definition d = Parse(bank.builder, theme);
    EXPECT_NEAR(d.StartTimeOf(1).value_or(-1.0), 0.1, 1e-4) << "before the group";
    // The order is A, B, endless, B, endless, C. Position 2 has no start time although A and B
    // before it have durations, because one part without a duration voids the times inside its
    // whole group and after it.
    for (std::uint64_t p = 2; p < 6; ++p)
        EXPECT_FALSE(d.StartTimeOf(p)) << p;
}

TEST(AudioThemeDefinition, PositionalVoices) {
    struct Case {
        const char* name;
        int format;
        int kind; // 0 mono positional sample, 1 stereo positional sample, 2 multichannel, 3 silence
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"positional mono sample", 1, 0, 1}, {"format 0", 0, 0, 0},
        {"stereo sample", 1, 1, 0},          {"multichannel, format 1", 1, 2, 1},
        {"multichannel, format 2", 2, 2, 2}, {"silence", 2, 3, 0},
    };
    // Each theme pairs the positional mono sample with a second part, and the result isn't a sum:
    // mono twice gives 1, not 2. A second part without positional voices, such as a silence,
    // brings the count to 0. In format 2 the multichannel part counts its two positional channel
    // parts out of three.
    for (const Case& c : cases) {
        ThemeBankBuilder builder(c.format);
        const std::uint32_t mono = builder.Sample(1, 48000, 480, true);
        std::uint32_t other = mono;
        if (c.kind == 1)
            other = builder.Sample(2, 48000, 480, true);
        else if (c.kind == 2)
            other = builder.Multichannel({{1, 48000, true}, {1, 48000, false}, {1, 48000, true}}, 480, true);
        else if (c.kind == 3)
            other = builder.Silence(1.0);
        const std::uint32_t theme = builder.Theme({{mono, 0, 0, 0}, {other, 0, 0, 0}}, {});
        EXPECT_EQ(Parse(builder, theme).PositionalVoiceCount(), c.expected) << c.name;
    }
}

TEST(AudioThemeDefinition, EveryFailureHasItsMessage) {
    struct Case {
        const char* message;
        std::function<std::uint32_t(AbcBank&)> theme; // the item to parse
    };
    const std::vector<Case> cases = {
        {"Invalid Theme definition", [](AbcBank& bank) { return bank.a; }},
        {"Invalid Theme definition", [](AbcBank&) { return 99u; }},
        {"Invalid Theme part range",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 0, 0, 0}}, {.entryCount = 0});
         }},
        {"Invalid Theme part range",
         [](AbcBank& bank) {
             // The theme has one entry, so 0 is the only valid loop index.
             return bank.builder.Theme({{bank.a, 0, 0, 0}}, {.loopIndex = 1});
         }},
        {"Invalid Theme part range",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 0, 0, 0}}, {.tableOffset = -20});
         }},
        {"Truncated Theme part table",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 0, 0, 0}}, {.entryCount = 100000});
         }},
        {"Truncated Theme part table",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 0, 0, 0}}, {.tableOffset = 0x7FFFFFF0});
         }},
        {"Invalid Theme group boundary or repetition count",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 0, 1, 0}}, {});
         }},
        {"Invalid Theme group boundary or repetition count",
         [](AbcBank& bank) {
             // An entry may open and close a group by itself; the fault here is the repetition
             // count with its top bit set.
             return bank.builder.Theme({{bank.a, 1, 1, 0x80000000u}}, {});
         }},
        {"Unterminated or nested Theme group",
         [](AbcBank& bank) {
             // The second entry opens a group while the first is still open. The next case leaves
             // its group open at the end of the table and gets the same message.
             return bank.builder.Theme({{bank.a, 1, 0, 2}, {bank.b, 1, 1, 2}}, {});
         }},
        {"Unterminated or nested Theme group",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 1, 0, 2}, {bank.b, 0, 0, 0}}, {});
         }},
        {"Unavailable or invalid Theme part",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a | 0x80000000u, 0, 0, 0}}, {});
         }},
        {"Unavailable or invalid Theme part",
         [](AbcBank& bank) {
             // The inner theme is valid by itself, but a theme can't be a part of another theme.
             const std::uint32_t inner = bank.builder.Theme({{bank.a, 0, 0, 0}}, {});
             return bank.builder.Theme({{inner, 0, 0, 0}}, {});
         }},
        {"Unavailable or invalid Theme part",
         [](AbcBank& bank) {
             return bank.builder.Theme({{500, 0, 0, 0}}, {});
         }},
        {"Theme sequence length overflow",
         [](AbcBank& bank) {
             // One pass is 4 * 0x7FFFFFFF steps, about 8.6e9. Played 0xFFFFFFFF times that makes
             // about 3.7e19, more than the 1.8e19 a 64-bit count holds.
             return bank.builder.Theme(
                 {{bank.a, 1, 0, 0x7FFFFFFF}, {bank.b, 0, 0, 0}, {bank.a, 0, 0, 0}, {bank.b, 0, 1, 0}},
                 {.loopCount = 0xFFFFFFFFu});
         }},
        {"Invalid Theme terminal offset",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 0, 0, 0}}, {.terminalOffset = 1 << 20});
         }},
        {"Invalid Theme terminal offset",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 0, 0, 0}}, {.terminalOffset = -(1 << 20)});
         }},
        {"Unavailable or invalid Theme terminal part",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 0, 0, 0}}, {.terminalPart = 0x80000000u});
         }},
        {"Unavailable or invalid Theme terminal part",
         [](AbcBank& bank) {
             return bank.builder.Theme({{bank.a, 0, 0, 0}}, {.terminalPart = 77});
         }},
    };
    for (const Case& c : cases) {
        AbcBank bank(1);
        const std::uint32_t item = c.theme(bank);
        std::shared_ptr<const Assets::Bank> built = bank.builder.Build();
        // The only owner in the test is moved into the call below, so the weak pointer expires
        // only if the failed parse keeps no reference to the bank.
        const std::weak_ptr<const Assets::Bank> watch = built;
        std::string error;
        EXPECT_FALSE(ParseDefinition(std::move(built), item, error)) << c.message;
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(watch.expired()) << c.message << ": the bank is released";
    }
    std::string error;
    // A null bank is reported like an item that is no theme.
    EXPECT_FALSE(ParseDefinition(nullptr, 0, error));
    EXPECT_EQ(error, "Invalid Theme definition");
}
