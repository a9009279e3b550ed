/*
 * Checks how the Rift transition table is parsed and how it is loaded from the campaign overlay.
 * The parser tests build byte images and expect either a complete table or an invalid one without
 * keys. The loader tests mount a real archive, then change the replaced resource behind the
 * loader's back and watch the returned pointer, the generation number and the log. Game index,
 * campaign, replaced resources and log are shared global state, so the fixture sets them up before
 * mounting and resets them afterwards.
 */
#include "fx/rift/TransitionTable.h"

#include "archive/CampaignOverlays.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "fx/rift/Transition.h"
#include "render/dx9/RiftVortex.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/RiftTableWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

namespace Rift = Engine::FX::Rift;
using Karnwick::Testing::RiftTableWriter;

Rift::TransitionTable Parse(const std::vector<std::uint8_t>& bytes) {
    return Rift::ParseTable(bytes.data(), bytes.size());
}

TEST(RiftTable, SizeCountAndValueRules) {
    struct Case {
        const char* what;
        RiftTableWriter table;
        bool valid;
    };
    // The size must match the counts exactly: 44 fixed bytes plus 4 for each key, so the third
    // case with its four keys has 60. Spare bytes are as wrong as missing ones. A count of
    // 0x40000000 makes 2^32 bytes of keys, which is 0 in 32 bits, so the size has to be worked out
    // in a wider type. The value that is not a number needs a comparison that fails for it.
    const Case cases[] = {
        {"44 bytes, no keys", RiftTableWriter(), true},
        {"48 bytes, counts 0", RiftTableWriter().Trailing(4), false},
        {"keys matching the counts", RiftTableWriter().Approach({1, 2}).Exit({3}).State({4}), true},
        {"a count past the end", RiftTableWriter().Approach({1}).Counts(2, 0, 0), false},
        {"counts whose sum wraps 32 bits", RiftTableWriter().Counts(0x40000000u, 0x40000000u, 0x40000000u),
         false},
        {"counts whose bytes wrap 32 bits", RiftTableWriter().Counts(0x40000000u, 0, 0), false},
        {"radius 0", RiftTableWriter().Radius(0.0f), false},
        {"lower = upper", RiftTableWriter().Heights(5.0f, 5.0f), false},
        {"upper not a number", RiftTableWriter().Heights(5.0f, std::nanf("")), false},
        {"pull time 0", RiftTableWriter().PullTime(0.0f), false},
        {"another magic", RiftTableWriter().Magic(0x32544652u), false},
    };
    for (const Case& c : cases) {
        const Rift::TransitionTable table = Parse(c.table.Build());
        EXPECT_EQ(table.valid, c.valid) << c.what;
        // A rejected table must not hand out keys it had read before the fault was found.
        if (!table.valid)
            EXPECT_TRUE(table.approachKeys.empty() && table.exitKeys.empty() && table.stateKeys.empty())
                << c.what;
    }
    // The buffer holds the full 44 bytes; only the size passed says 43, so the parser must go by
    // that size.
    const std::vector<std::uint8_t> cut = RiftTableWriter().Build();
    EXPECT_FALSE(Rift::ParseTable(cut.data(), 43).valid);

    // Each field has its own value and the key lists have lengths 2, 1 and 3, so swapped fields or
    // counts cannot pass.
    Rift::TransitionTable table = Parse(RiftTableWriter()
                                            .Centre(3, 4)
                                            .Radius(9)
                                            .Heights(-7, 8)
                                            .FallLimit(-20)
                                            .PullTime(1.5f)
                                            .Approach({0xA1, 0xA2})
                                            .Exit({0xB1})
                                            .State({0xC1, 0xC2, 0xC3})
                                            .Build());
    ASSERT_TRUE(table.valid);
    EXPECT_EQ(table.centreX, 3.0f);
    EXPECT_EQ(table.centreY, 4.0f);
    EXPECT_EQ(table.radius, 9.0f);
    EXPECT_EQ(table.lowerHeight, -7.0f);
    EXPECT_EQ(table.upperHeight, 8.0f);
    EXPECT_EQ(table.fallLimit, -20.0f);
    EXPECT_EQ(table.pullTime, 1.5f);
    EXPECT_EQ(table.approachKeys, (std::vector<std::uint32_t>{0xA1, 0xA2}));
    EXPECT_EQ(table.exitKeys, (std::vector<std::uint32_t>{0xB1}));
    EXPECT_EQ(table.stateKeys, (std::vector<std::uint32_t>{0xC1, 0xC2, 0xC3}));
    Rift::DestroyTable(table);
    EXPECT_TRUE(table.approachKeys.empty() && table.stateKeys.empty());
}

// A third-game main archive whose Duskvane overlay carries the table; mounting starts the archive's
// read-ahead thread.
class RiftTableThreaded : public ::testing::Test {
protected:
    static constexpr std::uint32_t DuskvaneKey = 0xFF5E0011u;

    // The campaign is chosen and the archive written before mounting. A failed mount is fatal
    // here, which makes the test framework skip the test body but still run TearDown.
    void SetUp() override {
        Karnwick::Testing::ResetResourceState(2);
        Engine::Log::Open();
        Karnwick::Testing::OverlayPackWriter overlay(DuskvaneKey, "DSK1");
        const std::vector<std::uint8_t> table = RiftTableWriter().Approach({0x7000001}).Build();
        overlay.Replace(Rift::TableKey, table);
        Karnwick::Testing::MainArchiveWriter archive;
        archive.Entry(0xA, Karnwick::Testing::TextBytes("data-A")).Entry(DuskvaneKey, overlay.Build());
        archive.Write(folder.Path(), 2);
        vur::Archive::CurrentCampaign() = 2;
        ASSERT_TRUE(vur::Archive::MountMainArchive());
    }
    // Loading a table also starts the vortex compile, so that is released before the resource
    // state is reset. The log closes last, so it stays open for the other steps.
    void TearDown() override {
        Rift::ResetTransition();
        Engine::Render::DX9::RiftVortex::ReleaseCompile();
        Karnwick::Testing::ResetResourceState();
        Engine::Log::Close();
    }
    // The invalid-table lines logged since the last call.
    std::size_t InvalidLines() {
        // The log is closed first so that its text is complete on disk. Opening it again begins an
        // empty one, which is what limits the count to lines since the last call.
        Engine::Log::Close();
        const std::string log = Karnwick::Testing::ReadLog();
        Engine::Log::Open();
        const std::string line = "[error] rift: the Rift transition table is invalid";
        std::size_t count = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size()))
            ++count;
        return count;
    }
    Karnwick::Testing::TempFolder folder;
};

TEST_F(RiftTableThreaded, DuskvaneTableLoadsOnceAndAChangedEntryIsParsedAgain) {
    const Rift::TransitionTable* table = Rift::LoadTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->approachKeys, std::vector<std::uint32_t>{0x7000001});
    EXPECT_TRUE(Engine::Render::DX9::RiftVortex::CompileStarted());
    // The generation lets a caller notice a new parse even when the table's address stays the
    // same.
    const std::uint32_t generation = Rift::TableGeneration();
    EXPECT_EQ(Rift::LoadTable(), table);
    EXPECT_EQ(Rift::TableGeneration(), generation) << "an unchanged entry is not parsed again";

    // Other games and campaigns have no table.
    Engine::Core::App().gameIndex = 1;
    EXPECT_EQ(Rift::LoadTable(), nullptr);
    Engine::Core::App().gameIndex = 2;
    vur::Archive::CurrentCampaign() = 0;
    EXPECT_EQ(Rift::LoadTable(), nullptr);
    vur::Archive::CurrentCampaign() = 2;
    // Leaving the game or campaign does not lose the table: it is available again once both match.
    EXPECT_NE(Rift::LoadTable(), nullptr);

    // A damaged entry: one log line per change, no table.
    vur::Archive::ReplacedResources()[Rift::TableKey] = RiftTableWriter().Radius(0.0f).Build();
    EXPECT_EQ(Rift::LoadTable(), nullptr);
    // The second call meets the same damaged bytes. The failure is remembered, so it is not logged
    // again.
    EXPECT_EQ(Rift::LoadTable(), nullptr);
    EXPECT_EQ(InvalidLines(), 1u);
    // A failed parse also raises the generation.
    EXPECT_GT(Rift::TableGeneration(), generation);
    // Still invalid, but the bytes differ, so this counts as a new change and earns its own log
    // line.
    vur::Archive::ReplacedResources()[Rift::TableKey] = RiftTableWriter().Trailing(4).Build();
    EXPECT_EQ(Rift::LoadTable(), nullptr);
    EXPECT_EQ(InvalidLines(), 1u);
    // Gone: no table and nothing logged.
    vur::Archive::ReplacedResources().erase(Rift::TableKey);
    // A missing entry is an ordinary state and not an error, unlike a damaged one.
    EXPECT_EQ(Rift::LoadTable(), nullptr);
    EXPECT_EQ(InvalidLines(), 0u);
}

} // namespace
