// The game-object decoder's modifier chain: the errors with their byte offsets, masked sections, and the
// requests a dropped section leaves behind.
#include "support/ModifierChainWriter.h"
#include "world/components/framework/Modifier.h"
#include "world/decode/ObjectResourceFixture.h"
#include "world/view/ProjectionSession.h"

#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace Res = Engine::Resource;
namespace S = Karnwick::Testing::ModifierSections;

constexpr std::uint32_t Key = 0x100;

// Wraps a modifier chain in an otherwise plain object and turns decoding errors into text. The
// game is set in two places: the writers take it from the chain, the decoder from SetGame, so a
// test must keep the two the same.
class ModifierChainDecoding : public ObjectResourceTest {
protected:
    // The object's bytes with the chain, and where the chain starts in them.
    std::pair<std::vector<std::uint8_t>, std::size_t> WithChain(const ModifierChainWriter& chain,
                                                                std::uint8_t kindBits = 0) {
        GaoWriter gao(true, chain.Game());
        gao.kindBits = kindBits;
        gao.mask = 0x2000;
        gao.modifierFlag = 1;
        gao.modifierChain = chain.Bytes();
        std::vector<std::uint8_t> bytes = gao.Bytes();
        // The chain ends the object, so its start is the total size less its own length. Expected
        // error offsets are built on this.
        return {bytes, bytes.size() - gao.modifierChain.size()};
    }

    std::string Error(const std::vector<std::uint8_t>& bytes) {
        try {
            Res::DecodeGameObject(*loader, Key, bytes);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(ModifierChainDecoding, ErrorsNameTheKindAndTheByteWhereReadingStopped) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    const std::string prefix = "GAO 00000100 (mask 00002000): ";
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* name;
        ModifierChainWriter chain;
        std::size_t section; // the section the offset is counted in
        std::size_t intoPayload;
        std::string message; // with %zu for the offset
        bool cutLastWord = false;
        std::uint8_t kindBits = 0;
    };
    std::vector<Case> cases;
    // Sections count from 0, so section 1 is the refused kind 2. The valid kind 5 before it shows
    // that the offset keeps running across sections.
    cases.push_back({"refused kind",
                     ModifierChainWriter(true, 1).Section(5, S::Follower(true)).Section(2, {}), 1, 0,
                     "controller type 2 at byte %zu is truncated or unsupported"});
    cases.push_back({"refused kind after a mask", ModifierChainWriter(true, 1).Section(29, {}, 0, 0x2), 0, 0,
                     "controller type 29 at byte %zu is truncated or unsupported"});
    // The NaN is refused 12 bytes into the payload. The next case sends the same payload with 1.0f
    // and gets to 16, where it ends.
    cases.push_back({"rejected float", ModifierChainWriter(true, 1).Section(25, S::ThreeLink(nan)), 0, 12,
                     "controller type 25 at byte %zu is truncated or unsupported"});
    // Cutting the last word removes what should follow the section, so the failure is a plain
    // length error at the place of the next kind.
    cases.push_back({"no next kind", ModifierChainWriter(true, 1).Section(25, S::ThreeLink(1.0f)), 0, 16,
                     "truncated section at byte %zu (needs 4 bytes)", true});
    cases.push_back({"kind 49 outside the third game",
                     ModifierChainWriter(true, 1).Section(49, S::Ellipsoid(1.0f)), 0, 0,
                     "controller type 49 at byte %zu is truncated or unsupported"});
    cases.push_back({"a segment-chain object's kind 47 is made as 48",
                     ModifierChainWriter(true, 2).Section(47, {}), 0, 0,
                     "controller type 48 at byte %zu is truncated or unsupported", false, 0x10});
    for (Case& c : cases) {
        // Must come before decoding, because the game decides whether a mask word is read and
        // which kinds are accepted.
        SetGame(c.chain.Game());
        auto [bytes, chainAt] = WithChain(c.chain, c.kindBits);
        if (c.cutLastWord)
            bytes.resize(bytes.size() - 4);
        char text[128];
        std::snprintf(text, sizeof text, c.message.c_str(),
                      chainAt + c.chain.PayloadOffset(c.section) + c.intoPayload);
        EXPECT_EQ(Error(bytes), prefix + text) << c.name;
        EXPECT_TRUE(Engine::World::Objects::LiveList().empty()) << c.name;
    }
}

TEST_F(ModifierChainDecoding, TransformAndProjectionErrorsLeaveWithoutThePrefix) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    SetGame(2);
    ByteWriter surface;
    surface.U32(8).U32(0).U32(6);
    for (int i = 0; i < 16; ++i)
        surface.U32(0);
    surface.U32(1).U32(0).U32(0).U32(0).U32(0);
    // Classification 0x10 is the refused one. The words written before it have to be acceptable,
    // or another error would be raised first.
    WriteTransform(surface, 0x10);
    surface.U32(0xFFFFFFFFu).U32(1);
    EXPECT_EQ(Error(WithChain(ModifierChainWriter(true, 2).Section(23, surface.Take())).first),
              "Unsupported transform classification");

    // Kind 21 fails here only because no projection session is current, so a session left over
    // from elsewhere stops the test at this point.
    ASSERT_EQ(Engine::World::CurrentProjectionSession(), nullptr);
    EXPECT_EQ(Error(WithChain(ModifierChainWriter(true, 2).Section(21, {})).first),
              "Water surface construction requires the CPU projection session");
    EXPECT_TRUE(Engine::World::Objects::LiveList().empty());
}

TEST_F(ModifierChainDecoding, AMaskWithoutBitOneDropsTheSectionInTheLaterGamesOnly) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    for (int game : {0, 1}) {
        SetGame(game);
        ModifierChainWriter chain(true, game);
        // The mask 0x1 lacks bit 0x2, so game 1 drops the kind 7 section and keeps kind 5. In game
        // 0 both stay, and the first has the mask 31 instead.
        chain.Section(7, S::ObjectLink(29, 0x555), 0x2000000u, 0x1).Section(5, S::Follower(true));
        vur::ziz::GameObject* object = Res::DecodeGameObject(*loader, Key, WithChain(chain).first);
        ASSERT_NE(object, nullptr) << game;
        if (game == 1) {
            ASSERT_EQ(object->modifiers.size(), 1u);
            EXPECT_EQ(object->modifiers[0]->kind, 5u);
            EXPECT_EQ(Res::Requests::Count(), 1u) << "the dropped section's request stays queued";
            Res::Requests::Resolve(*loader); // stores nothing into the freed record
        } else {
            ASSERT_EQ(object->modifiers.size(), 2u) << "the first game reads no mask";
            EXPECT_EQ(object->modifiers[0]->flags, 0x2000000u | 0x1000000u);
            EXPECT_EQ(object->modifiers[0]->mask, 31u);
        }
        Engine::World::Objects::ClearRegistry();
        // Requests left from the first pass would be added to the count of 1 that the second pass
        // expects.
        Res::Requests::Clear();
    }
}

TEST_F(ModifierChainDecoding, AKeptMaskFillsTheLowHalfAndTheMaskGivenBit) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    SetGame(2);
    ModifierChainWriter chain(true, 2);
    // 0xFFFFFFF2 contains bit 0x2, so the section is kept.
    chain.Section(5, S::Follower(true), 0x2000000u, 0xFFFFFFF2u);
    vur::ziz::GameObject* object = Res::DecodeGameObject(*loader, Key, WithChain(chain).first);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->modifiers.size(), 1u);
    // The comparison is made in 64 bits, so the upper half has to be zero; widening with the sign
    // would give 0xFFFFFFFFFFFFFFF2.
    EXPECT_EQ(object->modifiers[0]->mask, 0xFFFFFFF2ull);
    EXPECT_EQ(object->modifiers[0]->flags, 0x2000000u | 0x20000000u | 0x1000000u);
}

TEST_F(ModifierChainDecoding, WithdrawnSlotsStayUntouchedWhileTheResourceStillResolves) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    // The addresses 0x10 and 0x20 are only markers to compare and are not dereferenced.
    void* sentinel = reinterpret_cast<void*>(std::uintptr_t{0x10});
    void* slots[2] = {sentinel, sentinel};
    int calls = 0;
    auto build = [&calls](Res::GameResourceLoader&, std::uint32_t) -> void* {
        ++calls;
        return reinterpret_cast<void*>(std::uintptr_t{0x20});
    };
    // The reference matters: the request stores the address of the array element, and a copy would
    // leave it pointing at a loop variable that is gone.
    for (void*& slot : slots)
        Res::Requests::Enqueue(
            0x77, Res::Requests::ResultSlot{&slot, [](void* t, void* o) { *static_cast<void**>(t) = o; }},
            build, Res::Requests::LoadFlag);
    // The end of the range is not included, so only slots[0] is withdrawn. Both requests stay
    // queued and both call build, but only slots[1] receives the result.
    Res::Requests::WithdrawSlots(&slots[0], &slots[1]);
    EXPECT_EQ(Res::Requests::Count(), 2u);
    Res::Requests::Resolve(*loader);
    EXPECT_EQ(slots[0], sentinel);
    EXPECT_EQ(slots[1], reinterpret_cast<void*>(std::uintptr_t{0x20}));
    EXPECT_EQ(calls, 2);
}

} // namespace
