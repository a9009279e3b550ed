/*
 * Checks how occlusion presets and obstruction become losses, a send level and filter gains.
 * ComputeOcclusionTarget mixes the weighted presets of an OcclusionInput by the rules of the
 * project's version into an OcclusionTarget, or marks the target not valid.
 * OcclusionFade::SetTarget takes such a target at once or restarts a fade towards it, Step moves a
 * running fade, and the gains have to match the faded values throughout. The last test follows the
 * same path through a Request, whose nine fades end up in the scheduler's voice settings.
 */
#include "audio/requests/Occlusion.h"
#include "audio/requests/Scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

using namespace Engine::Audio;
using namespace Engine::Audio::Requests;

namespace {

// A project of the version with presets {id, mB, lf, room, direct, send offset}.
Vusk::Project ProjectOf(std::uint32_t version, std::vector<Vusk::ValueRecord> presets = {},
                        std::optional<float> obstructionRatio = std::nullopt) {
    // An absent ratio leaves hasHeaderValue false and the value 0. A NaN ratio still counts as
    // present, which lets a test check that it is refused.
    Vusk::Project project;
    project.formatIndex = version;
    project.valueTable = std::move(presets);
    project.hasHeaderValue = obstructionRatio.has_value();
    project.headerValue = obstructionRatio.value_or(0.0f);
    return project;
}

Vusk::ValueRecord Preset(std::uint32_t id, std::int32_t millibels, float lf, float room, float direct,
                         float send = 0.0f) {
    // The record holds the loss as an unsigned number, so a negative loss keeps only its bit
    // pattern: -1000 is stored as 0xFFFFFC18 and has to be read back as signed.
    return {id, static_cast<std::uint32_t>(millibels), lf, room, direct, send};
}

OcclusionInput OneLayer(std::vector<OcclusionEntry> entries, float obstruction = 0.0f, float weight = 1.0f) {
    return {{{weight, std::move(entries)}}, obstruction};
}

// -2000 mB with a direct ratio of 1, a low-frequency ratio of 0.25 and a room ratio of 0.5.
OcclusionTarget PartlyOccluded() {
    // The entry count and weight sum keep their defaults, which equal those of a fresh fade, so
    // setting this target on a fresh fade does not restart it.
    OcclusionTarget target;
    target.occlusion = -2000.0f;
    target.directRatio = 1.0f;
    target.lowFrequencyRatio = 0.25f;
    target.roomRatio = 0.5f;
    target.valid = true;
    return target;
}

} // namespace

TEST(AudioOcclusionTarget, ValidityCases) {
    const Vusk::Project project = ProjectOf(2, {Preset(5, -1000, 0.5f, 1.0f, 1.0f)});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        OcclusionInput input;
        bool valid;
    };
    // Every entry is a known preset with a finite weight, so only the number of entries can make
    // this input invalid. The three empty layers below isolate the number of layers in the same
    // way.
    const std::vector<OcclusionEntry> six(6, OcclusionEntry{5, 1.0f});
    const Case cases[] = {
        {"one known preset", OneLayer({{5, 1.0f}}), true},
        {"an absent preset id", OneLayer({{6, 1.0f}}), false},
        {"id 0 is skipped", OneLayer({{0, 1.0f}}), true},
        {"three layers", {{{1.0f, {}}, {1.0f, {}}, {1.0f, {}}}, 0.0f}, false},
        {"six entries", OneLayer(six), false},
        {"a weight that is not finite", OneLayer({{5, nan}}), false},
        {"a layer weight that is not finite", OneLayer({{5, 1.0f}}, 0.0f, nan), false},
        {"an obstruction that is not finite", OneLayer({{5, 1.0f}}, nan), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeOcclusionTarget(project, c.input).valid, c.valid) << c.name;

    // The entry with id 0 raises the entry count to 2, but its weight of 0.5 stays out of the sum,
    // which is 1.0 from preset 5 alone.
    const OcclusionTarget zero = ComputeOcclusionTarget(project, OneLayer({{0, 0.5f}, {5, 1.0f}}));
    EXPECT_EQ(zero.entryCount, 2u) << "id 0 counts";
    EXPECT_DOUBLE_EQ(zero.weightSum, 1.0);
    // There are no entries to look up here, so the NaN ratio of the project is the only possible
    // cause of the refusal.
    EXPECT_FALSE(ComputeOcclusionTarget(ProjectOf(1, {}, nan), OneLayer({})).valid)
        << "an obstruction ratio that is not finite";
    EXPECT_FALSE(
        ComputeOcclusionTarget(ProjectOf(2, {Preset(5, -1000, nan, 1, 1)}), OneLayer({{5, 1.0f}})).valid);
}

TEST(AudioOcclusionTarget, VersionZeroIsAlwaysOpen) {
    // Preset 77 does not exist and the obstruction is full. Version 2 refuses an unknown id, while
    // version 0 ignores both inputs and still gives a valid target.
    const OcclusionTarget target =
        ComputeOcclusionTarget(ProjectOf(0), OneLayer({{77, 1.0f}}, 1.0f)); // no presets at all
    ASSERT_TRUE(target.valid);
    EXPECT_EQ(target.occlusion, 0.0f);
    EXPECT_EQ(target.entryCount, 0u);
    OcclusionFade fade;
    fade.SetTarget(target);
    EXPECT_EQ(fade.gains, OcclusionGains{}) << "gains 1.0 and 0 dB";
}

TEST(AudioOcclusionTarget, LayersMixByVersion) {
    const Vusk::Project v1 =
        ProjectOf(1, {Preset(1, -4000, 0.2f, 1.0f, 1.0f), Preset(2, -2000, 0.6f, 2.0f, 0.5f)});
    // The weight of the second layer sets the crossfade: 0.25 of it and 0.75 of the first layer.
    // The loss is -3000 - 500 = -3500 mB, the low-frequency ratio 0.15 + 0.15 = 0.3 and the room
    // ratio 0.75 + 0.5 = 1.25.
    OcclusionInput input{{{1.0f, {{1, 1.0f}}}, {0.25f, {{2, 1.0f}}}}, 0.0f};
    const OcclusionTarget crossfade = ComputeOcclusionTarget(v1, input);
    ASSERT_TRUE(crossfade.valid);
    EXPECT_FLOAT_EQ(crossfade.occlusion, -4000 * 0.75f + -2000 * 0.25f);
    EXPECT_FLOAT_EQ(crossfade.lowFrequencyRatio, 0.2f * 0.75f + 0.6f * 0.25f);
    EXPECT_FLOAT_EQ(crossfade.roomRatio, 1.0f * 0.75f + 2.0f * 0.25f);
    EXPECT_EQ(crossfade.sendLevel, 0.0f) << "version 1 has no send level";

    // Version 1 averages the ratios of a layer by its weights; version 2 sums them.
    OcclusionInput halves = OneLayer({{1, 0.5f}, {2, 0.5f}});
    // The weights add up to 1 here, so averaging and summing agree on 0.1 + 0.3 = 0.4. Only the
    // uneven weights further down tell the two versions apart.
    EXPECT_FLOAT_EQ(ComputeOcclusionTarget(v1, halves).lowFrequencyRatio, 0.4f);
    const Vusk::Project v2 = ProjectOf(2, v1.valueTable);
    EXPECT_FLOAT_EQ(ComputeOcclusionTarget(v2, halves).lowFrequencyRatio, 0.4f);
    // The weights now add up to 0.75. The weighted ratios total 0.25, which version 1 divides by
    // 0.75 to get about 0.333 and version 2 keeps as it is.
    halves.layers[0].entries[1].weight = 0.25f;
    EXPECT_FLOAT_EQ(ComputeOcclusionTarget(v1, halves).lowFrequencyRatio, (0.1f + 0.15f) / 0.75f);
    EXPECT_FLOAT_EQ(ComputeOcclusionTarget(v2, halves).lowFrequencyRatio, 0.1f + 0.15f);
    // The entries give -4000 x 0.5 - 2000 x 0.25 = -2500 mB, and the layer weight halves that to
    // -1250.
    halves.layers[0].weight = 0.5f;
    EXPECT_FLOAT_EQ(ComputeOcclusionTarget(v2, halves).occlusion, std::trunc((-2000 - 500) * 0.5f))
        << "version 2 scales a layer by its own weight";
}

TEST(AudioOcclusionTarget, ObstructionAndSendLevel) {
    const Vusk::Project v2 = ProjectOf(2, {Preset(3, -1000, 0.5f, 1.0f, 1.0f, 6.0f)}, 0.5f);
    const OcclusionTarget full = ComputeOcclusionTarget(v2, OneLayer({{3, 1.0f}}, 1.0f));
    ASSERT_TRUE(full.valid);
    EXPECT_EQ(full.obstruction, -6500.0f);
    EXPECT_EQ(full.obstructionLfRatio, 0.5f);
    EXPECT_FLOAT_EQ(full.sendLevel, -90.0f) << "-96 dB before the preset's offset";
    // The offset of -20 dB would take the floored send level to -116 dB, so this shows that the
    // clamp comes after the offset is added.
    const OcclusionTarget floor =
        ComputeOcclusionTarget(ProjectOf(2, {Preset(3, 0, 0, 0, 0, -20.0f)}), OneLayer({{3, 1.0f}}, 1.0f));
    EXPECT_EQ(floor.sendLevel, -96.0f) << "clamped";
    const OcclusionTarget blocked = ComputeOcclusionTarget(ProjectOf(2, {Preset(3, -1000, 0.5f, 1.0f, 1.0f)}),
                                                           OneLayer({{3, 1.0f}}, 1.0f));
    EXPECT_EQ(blocked.sendLevel, -96.0f) << "full obstruction floors the send";
    // Half the obstruction gives half of the -6500 mB. Without entries no preset offset applies,
    // so the send level is 20 x log10(0.5), about -6.02 dB.
    const OcclusionTarget half = ComputeOcclusionTarget(v2, OneLayer({}, 0.5f));
    EXPECT_EQ(half.obstruction, -3250.0f);
    EXPECT_NEAR(half.sendLevel, 20.0 * std::log10(0.5), 1e-5);
}

TEST(AudioOcclusionFade, GainsOfDirectAndRoomLoss) {
    const OcclusionTarget target = PartlyOccluded();
    OcclusionFade fade;
    fade.SetTarget(target); // the same (empty) set of entries: no restart
    EXPECT_FALSE(fade.restarted);
    EXPECT_EQ(fade.current[0], -2000.0f) << "a complete fade takes the target at once";
    // The loss of -2000 mB is split by the low-frequency ratio of 0.25: -500 mB falls on all
    // frequencies, a gain of 10^(-500/2000), and the remaining -1500 mB on the high ones.
    EXPECT_NEAR(fade.gains.directGain, std::pow(10.0, -0.25), 1e-6);
    EXPECT_NEAR(fade.gains.directGainHF, std::pow(10.0, -0.75), 1e-6);
    EXPECT_EQ(fade.gains.directGainLF, 1.0f);
    // Room loss -2000 x max(-0.25, 0.125) = -250.
    EXPECT_NEAR(fade.gains.sendGain, std::pow(10.0, -0.125), 1e-6);
    // The room ratio of 0.5 makes the whole room loss -1000 mB. With -250 mB already in the
    // overall send gain, -750 mB is left for the high frequencies, which gives 10^(-750/2000).
    EXPECT_NEAR(fade.gains.sendGainHF, std::pow(10.0, -0.375), 1e-6);
}

// A target that leaves the gains' inputs as they were keeps the gains; any other refreshes them, as a full
// refresh of the same fade would.
TEST(AudioOcclusionFade, GainsFollowEveryTargetAsAFullRefreshWould) {
    const OcclusionTarget base = PartlyOccluded();
    OcclusionTarget louder = base;
    louder.occlusion = -500.0f;
    OcclusionTarget obstructed = base;
    obstructed.obstruction = -3250.0f;
    obstructed.obstructionLfRatio = 0.5f;
    OcclusionTarget sent = base;
    sent.sendLevel = -12.0f;
    OcclusionTarget restarting = base;
    restarting.entryCount = 1;
    restarting.weightSum = 1.0;
    const OcclusionTarget sequence[] = {base, base, louder, louder, obstructed, sent, sent, restarting, base};
    OcclusionFade fade;
    for (std::size_t i = 0; i < std::size(sequence); ++i) {
        fade.SetTarget(sequence[i]);
        // The refresh runs on a copy. Refreshing the fade itself would repair stale gains and hide
        // the error from the later targets of the sequence.
        OcclusionFade refreshed = fade;
        refreshed.RefreshGains();
        EXPECT_EQ(fade.gains, refreshed.gains) << "target " << i;
        fade.Step(0.1);
    }
}

TEST(AudioOcclusionFade, RestartsOnlyWhenTheEntriesChange) {
    OcclusionTarget first;
    first.occlusion = -1000.0f;
    first.entryCount = 2;
    first.weightSum = 2.0;
    OcclusionFade fade;
    fade.SetTarget(first); // restarts: the count differs from the fresh fade's
    EXPECT_TRUE(fade.restarted);
    EXPECT_EQ(fade.current[0], 0.0f);

    struct StepCase {
        double seconds;
        bool moved;
        double t; // fraction of the way
    };
    // The first step after a restart only clears the mark. The later ones advance by 0.1 of a 0.25
    // second fade: 0.4, 0.8, then 1.2 held at 1.0. A step on a finished fade reports no movement.
    const StepCase steps[] = {
        {0.1, false, 0.0}, {0.1, true, 0.4}, {0.1, true, 0.8}, {0.1, true, 1.0}, {0.1, false, 1.0}};
    for (const StepCase& s : steps) {
        EXPECT_EQ(fade.Step(s.seconds), s.moved);
        EXPECT_FLOAT_EQ(fade.current[0], static_cast<float>(std::trunc(-1000.0 * s.t)));
    }
    EXPECT_EQ(fade.elapsed, OcclusionFade::Duration);

    // The weight sum moves by 0.4 over two entries, and 0.2 per entry is too little to count as a
    // change of the set. The 0.4 per entry further down is enough.
    OcclusionTarget nudged = first;
    nudged.occlusion = -3000.0f;
    nudged.weightSum = 2.4; // 0.2 per entry
    fade.SetTarget(nudged);
    EXPECT_FALSE(fade.restarted);
    EXPECT_EQ(fade.current[0], -3000.0f) << "no fade ran, so the target applies at once";

    OcclusionTarget moved = nudged;
    moved.occlusion = 0.0f;
    moved.weightSum = 3.2; // 0.4 per entry
    fade.SetTarget(moved);
    EXPECT_TRUE(fade.restarted);
    // A restart keeps the value reached so far, so the new fade begins at -3000 and does not jump
    // to its target of 0.
    EXPECT_EQ(fade.current[0], -3000.0f);
    EXPECT_FALSE(fade.Step(-1.0));
    EXPECT_FALSE(fade.Step(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(fade.restarted) << "a refused step leaves the mark";
}

// The voice settings carry the gains of the request's nine fades as the fades stand, through new targets
// (the main one and a part's own in version 2) and the steps of the fades between them.
TEST(AudioOcclusionFade, VoiceSettingsCarryTheFadesGains) {
    const Vusk::Project project =
        ProjectOf(2, {Preset(1, -4000, 0.2f, 1.0f, 1.0f), Preset(2, -1500, 0.6f, 2.0f, 0.5f, 3.0f)});
    const Scheduler scheduler;
    Request request;
    const auto expectInStep = [&](const char* when) {
        const VoiceSettings settings = scheduler.EvaluateVoiceParameters(request);
        EXPECT_EQ(settings.occlusion, request.occlusionFades[0].gains) << when;
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(settings.partOcclusion[i], request.occlusionFades[i + 1].gains) << when << ", part " << i;
    };
    PlayParameters given;
    given.occlusion = OneLayer({{1, 1.0f}}, 0.5f);
    // Part 3 is carried by fade 4, because fade 0 belongs to the main occlusion and the parts
    // follow it.
    given.partOcclusion[3] = OneLayer({{2, 1.0f}});
    ASSERT_TRUE(request.EvaluateParameterSets(project, given, 2));
    expectInStep("first targets");
    EXPECT_FALSE(request.StepOcclusion(0.1)) << "the first step after a restart only clears it";
    EXPECT_TRUE(request.StepOcclusion(0.1));
    expectInStep("a step");
    given.occlusion = OneLayer({{2, 0.5f}});
    ASSERT_TRUE(request.EvaluateParameterSets(project, given, 2));
    expectInStep("new targets during the fade");
    // Even if the first step only clears a restart mark, the other three cover 0.3 seconds, more
    // than the 0.25 a fade takes.
    for (int i = 0; i < 4; ++i)
        request.StepOcclusion(0.1);
    expectInStep("the fades complete");
    EXPECT_FALSE(request.StepOcclusion(0.1));
}
