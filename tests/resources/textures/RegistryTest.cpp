/*
 * Checks the registry that hands out numbered slots for texture and palette keys and counts the
 * references to them. A slot starts out pending and with no reference, gains references through
 * RetainSlot and the link calls, and leaves the pending index through RetireSlot. LoadSlot,
 * despite its name, gives one reference back in these tests and frees the slot when no outside
 * user is left, along with what the slot held. The registry is global state shared with the
 * texture store, so the fixture resets it around each test, and slot numbers can be predicted from
 * the order of registration.
 */
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"

#include <gtest/gtest.h>

namespace tx = Engine::Resource::Textures;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        tx::ResetRegistry();
        tx::InstallStore(std::make_unique<tx::Store>());
        // Records the keys that the registry reports as changed, so a test can tell a release that
        // notifies from one that does not.
        tx::SetChangeCallback([this](std::uint32_t key) { changed.push_back(key); });
    }
    void TearDown() override {
        tx::InstallStore(nullptr);
        tx::ResetRegistry();
    }
    static tx::Registry& R() { return tx::TextureRegistry(); }
    // Looks the slot up without a null check, so the index must belong to a registered slot.
    static std::uint32_t Count(std::int32_t index) {
        return tx::ReferenceCount(tx::SlotByIndex(index)->state);
    }

    std::vector<std::uint32_t> changed;
};

TEST_F(RegistryTest, SharedPathReusesASlotWithoutAReference) {
    // With false the same key gives the same slot, and asking for it adds no reference. With true
    // each call takes a new slot under the same key.
    const std::uint16_t a = tx::RegisterKey(0x1234, false);
    const std::uint16_t b = tx::RegisterKey(0x1234, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Count(a), 0u);
    EXPECT_TRUE(R().pending);
    const std::uint16_t p1 = tx::RegisterKey(0x1234, true);
    const std::uint16_t p2 = tx::RegisterKey(0x1234, true);
    EXPECT_NE(p1, p2);
    EXPECT_NE(p1, a);
    EXPECT_EQ(tx::SlotByIndex(p1)->key, 0x1234u);
    // Three slots are registered, but the pending index lists just the shared one; the two private
    // slots stay out of it.
    EXPECT_EQ(R().pendingSlots.size(), 1u);
    EXPECT_EQ(R().registeredSlots, 3);
    // 0xFFFFFFFF is refused as a key. The return value 0xFFFF means no slot, and the count of
    // registered slots stays at 3.
    EXPECT_EQ(tx::RegisterKey(0xFFFFFFFF, false), 0xFFFF);
    EXPECT_EQ(R().registeredSlots, 3);
}

TEST_F(RegistryTest, ReleasedSlotBelowTheHintIsTakenNext) {
    for (std::uint32_t k = 0; k < 10; ++k)
        tx::RetainSlot(tx::RegisterKey(100 + k, false));
    EXPECT_EQ(R().slotFreeHint, 10);
    // The ten keys filled slots 0 to 9 with one reference each, so this call frees slot 3. The
    // next key must take that gap; after it the search has to pass the occupied slots 4 to 9 and
    // end at 10.
    tx::LoadSlot(3);
    EXPECT_EQ(tx::SlotByIndex(3), nullptr);
    EXPECT_EQ(tx::RegisterKey(500, false), 3);
    EXPECT_EQ(tx::RegisterKey(501, false), 10);
}

TEST_F(RegistryTest, SelfLinkedIndexedSlotIsFreedByOneRelease) {
    for (std::uint32_t users : {1u, 2u}) {
        SCOPED_TRACE(users);
        // The second round needs empty tables again, as the first release with two users leaves
        // slots behind.
        tx::ResetRegistry();
        const std::uint16_t palette = tx::RegisterPalette(0x500, false);
        const std::uint16_t slot = tx::RegisterKey(0x600, false);
        tx::SlotByIndex(slot)->flagWord |= tx::SlotIndexed;
        tx::LinkPalette(slot, palette);
        // The link to itself counts as a reference, so one user makes a count of 2 and two users
        // make 3. A release that waited for zero would keep the slot for good; the slot must go
        // once its own link is the last reference.
        tx::LinkSlot(slot, slot);
        for (std::uint32_t i = 0; i < users; ++i)
            tx::RetainSlot(slot);
        ASSERT_EQ(Count(slot), users + 1);
        tx::LoadSlot(slot);
        if (users == 1) {
            EXPECT_EQ(tx::SlotByIndex(slot), nullptr);
            EXPECT_EQ(R().registeredSlots, 0);
            // The freed slot gives up its palette link, which was the palette's single reference,
            // so the palette slot goes too.
            EXPECT_EQ(tx::PaletteSlotByIndex(palette), nullptr);
            EXPECT_EQ(R().registeredPalettes, 0);
            EXPECT_TRUE(R().pendingSlots.empty());
            EXPECT_TRUE(R().pendingPalettes.empty());
        } else {
            ASSERT_NE(tx::SlotByIndex(slot), nullptr);
            EXPECT_EQ(Count(slot), 2u);
            EXPECT_EQ(tx::ReferenceCount(tx::PaletteSlotByIndex(palette)->state), 1u);
        }
    }
}

TEST_F(RegistryTest, CommittedReleaseNotifiesAndPendingReleaseDoesNot) {
    const std::uint16_t committed = tx::RegisterKey(0x10, false);
    const std::uint16_t pending = tx::RegisterKey(0x20, false);
    tx::RetainSlot(committed);
    tx::RetainSlot(pending);
    // Marks the slot as committed and takes it out of the pending index, where the other slot
    // remains.
    tx::RetireSlot(committed);
    EXPECT_EQ(R().pendingSlots, std::vector<std::int16_t>{static_cast<std::int16_t>(pending)});
    tx::LoadSlot(committed);
    // Releasing a committed slot reports its key; the pending slot released below disappears
    // without a report.
    EXPECT_EQ(changed, std::vector<std::uint32_t>{0x10});
    changed.clear();
    tx::LoadSlot(pending);
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(R().pendingSlots.empty());
    EXPECT_EQ(R().registeredSlots, 0);
}

TEST_F(RegistryTest, PendingIndexStaysOrderedByUnsignedKey) {
    // The keys lie on both sides of 0x80000000. Compared as signed numbers, 0x80000000 and
    // 0xFFFFFFFE would sort first instead of last.
    const std::uint32_t keys[] = {0x80000000, 5, 0x30, 0xFFFFFFFE, 0x31, 1, 0x7FFFFFFF};
    for (std::uint32_t key : keys)
        tx::RegisterKey(key, false);
    std::vector<std::uint32_t> ordered;
    for (std::int16_t index : R().pendingSlots)
        ordered.push_back(tx::SlotByIndex(index)->key);
    EXPECT_EQ(ordered, (std::vector<std::uint32_t>{1, 5, 0x30, 0x31, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE}));
    // Slot 2 is the third key registered, 0x30. Committing it removes it from the middle of the
    // ordered index.
    tx::RetireSlot(2);
    EXPECT_EQ(R().pendingSlots.size(), 6u);
    EXPECT_TRUE(tx::SlotByIndex(2)->state & tx::SlotCommitted);
}

TEST_F(RegistryTest, AnimatedSlotReleasesItsFrames) {
    const std::uint16_t frameA = tx::RegisterKey(0xA, false);
    const std::uint16_t frameB = tx::RegisterKey(0xB, false);
    // One reference for each frame takes the place of the ones the animation would hold. Releasing
    // the animated slot must give back exactly these and drop the stored frame list.
    tx::RetainSlot(frameA);
    tx::RetainSlot(frameB);
    tx::SetAnimation(0xC, {{0xA, 1}, {0xB, 1}});
    const std::uint16_t animated = tx::RegisterKey(0xC, false);
    tx::SlotByIndex(animated)->flagWord |= tx::SlotAnimated;
    tx::RetainSlot(animated);
    tx::LoadSlot(animated);
    EXPECT_EQ(tx::SlotByIndex(frameA), nullptr);
    EXPECT_EQ(tx::SlotByIndex(frameB), nullptr);
    EXPECT_TRUE(tx::AnimationFrames(0xC).empty());
    EXPECT_EQ(R().registeredSlots, 0);
}

TEST_F(RegistryTest, PrivateCopyRecordGoesWithTheLastSlotThatShowsIt) {
    auto record = tx::NewTexture();
    record->key = 0xF0000000;
    tx::InsertTexture(std::move(record));
    const std::uint16_t a = tx::RegisterKey(0x77, true);
    const std::uint16_t b = tx::RegisterKey(0x77, true);
    // Both private slots show the same stored record. KeyOfSlot then reports the key of that
    // record, not 0x77, under which the slots were registered.
    R().privateCopies[static_cast<std::int16_t>(a)] = 0xF0000000;
    R().privateCopies[static_cast<std::int16_t>(b)] = 0xF0000000;
    EXPECT_EQ(tx::KeyOfSlot(a), 0xF0000000u);
    tx::RetainSlot(a);
    tx::RetainSlot(b);
    tx::LoadSlot(a);
    // Slot b still refers to the record, so freeing slot a must not remove it.
    EXPECT_NE(tx::Find(0xF0000000), nullptr);
    tx::LoadSlot(b);
    EXPECT_EQ(tx::Find(0xF0000000), nullptr);
    EXPECT_EQ(tx::KeyOfSlot(a), 0u);
}

TEST_F(RegistryTest, FullTablesRefuseInsteadOfOverwriting) {
    for (std::uint32_t k = 0; k < 700; ++k)
        ASSERT_EQ(tx::RegisterKey(1000 + k, k % 2 == 0), k);
    EXPECT_EQ(tx::RegisterKey(5000, false), 0xFFFF);
    EXPECT_EQ(tx::RegisterKey(5001, true), 0xFFFF);
    EXPECT_EQ(R().registeredSlots, 700);
    EXPECT_EQ(tx::SlotByIndex(699)->key, 1699u);
    EXPECT_EQ(tx::SlotByIndex(0)->key, 1000u);
    // A freed slot is taken again.
    tx::RetainSlot(5);
    tx::LoadSlot(5);
    EXPECT_EQ(tx::RegisterKey(6000, false), 5);

    for (std::uint32_t k = 0; k < 150; ++k)
        ASSERT_EQ(tx::RegisterPalette(2000 + k, false), k);
    EXPECT_EQ(tx::RegisterPalette(9000, false), 0xFFFF);
    EXPECT_EQ(tx::PaletteSlotByIndex(0)->key, 2000u);
    EXPECT_EQ(R().registeredPalettes, 150);
}

TEST_F(RegistryTest, ReleasedRegistryFindsNothingUntilReset) {
    const std::uint16_t slot = tx::RegisterKey(0x42, false);
    tx::RegisterPalette(0x43, false);
    // After this the lookups return null, KeyOfSlot gives 0, registering gives 0xFFFF and
    // releasing a slot does nothing. A reset makes the tables usable again, starting from slot 0.
    tx::ReleaseRegistry();
    EXPECT_EQ(tx::SlotByIndex(slot), nullptr);
    EXPECT_EQ(tx::FindSlotByKey(0x42), nullptr);
    EXPECT_EQ(tx::PaletteSlotByIndex(0), nullptr);
    EXPECT_EQ(tx::KeyOfSlot(slot), 0u);
    EXPECT_EQ(tx::RegisterKey(0x42, false), 0xFFFF);
    tx::LoadSlot(slot);
    tx::ResetRegistry();
    EXPECT_EQ(tx::RegisterKey(0x42, false), 0);
}

TEST_F(RegistryTest, LinksCountReferences) {
    const std::uint16_t slot = tx::RegisterKey(1, false);
    const std::uint16_t target = tx::RegisterKey(2, false);
    const std::uint16_t palette = tx::RegisterPalette(3, false);
    tx::LinkSlot(slot, target);
    tx::LinkPalette(slot, palette);
    // Index 400 lies within the table but is not registered, so the earlier link and the count of
    // its target stay. The lookups at -1 and 700 below lie just outside the table.
    tx::LinkSlot(slot, 400); // no such slot: nothing
    EXPECT_EQ(tx::SlotByIndex(slot)->linkIndex, static_cast<std::int16_t>(target));
    EXPECT_EQ(Count(target), 1u);
    EXPECT_EQ(tx::ReferenceCount(tx::PaletteSlotByIndex(palette)->state), 1u);
    EXPECT_EQ(tx::SlotByIndex(-1), nullptr);
    EXPECT_EQ(tx::SlotByIndex(700), nullptr);
}

} // namespace
