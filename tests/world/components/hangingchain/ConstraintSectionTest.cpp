// Reading, binding and copying hanging chains.
#include "core/AppState.h"
#include "support/HangingChainKit.h"
#include "support/VectorExpect.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/hangingchain/ConstraintController.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;

// Reads the bytes into a controller of the owner; the result and the bytes consumed.
std::pair<bool, std::size_t> Read(C::ConstraintController& c, const std::vector<std::uint8_t>& bytes) {
    // The reader moves this cursor as it goes, so afterwards its distance from the start of the
    // vector is the number of bytes consumed.
    const std::uint8_t* cursor = bytes.data();
    const bool ok = C::ReadConstraintSection(c, cursor, bytes.data() + bytes.size());
    return {ok, static_cast<std::size_t>(cursor - bytes.data())};
}

TEST(HangingChainSection, ReadsEachVersionAndGameAndRefusesEveryCutSection) {
    struct Case {
        int game;
        std::uint32_t version;
        float storedPeriod;
        float expectedPeriod;
        float expectedBob; // the bob amount after reading
        float expectedDamping;
    };
    // The section stores bob amount 0.25 and damping 0.5 in every case, so an expected 0.0005, 0
    // or 0.05 means the controller's default must stand. A stored period of 2 or 3 likewise has to
    // give way to 0.75 up to version 4.
    const Case cases[] = {
        {1, 8, 2.0f, 2.0f, 0.25f, 0.5f},     // every item present
        {1, 5, 2.0f, 2.0f, 0.0005f, 0.5f},   // no bob amount: the second game's default stays
        {0, 8, 2.0f, 2.0f, 0.0f, 0.5f},      // first game: no plane bias, bob amount or wind factor
        {2, 4, 2.0f, 0.75f, 0.0005f, 0.5f},  // version 4 always swings with period 0.75
        {0, 4, 3.0f, 0.75f, 0.0f, 0.5f},     //
        {1, 3, 2.0f, 0.75f, 0.0005f, 0.5f},  // no limits: the default period
        {1, 2, 2.0f, 0.75f, 0.0005f, 0.05f}, // no free-hanging constants
        {1, 0, 2.0f, 0.75f, 0.0005f, 0.05f}, // just the version
    };
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        vur::ziz::GameObject& owner = world.Object(0x2000).At(0, 0, 3).Get();
        ChainSection s;
        s.version = c.version;
        s.bobAmount = 0.25f;
        s.windFactor = 2.0f;
        s.period = c.storedPeriod;
        s.damping = 0.5f;
        s.segmentLength = 0.5f;
        // The four bits add up to 0xC21. After reading, three of them appear as the named fields
        // checked below and 0x800, which has no field here, stays in otherFlags. PackedFlags must
        // put both parts together again to give 0xC21.
        s.flags = 0x1 | 0x20 | 0x400 | 0x800;
        s.points = {{C::ChainFreePoint, 3}, {C::ChainStoredPoint, 0}, {C::ChainLinkPoint, 1}};
        const std::vector<std::uint8_t> bytes = HangingChainSection(s, c.game);
        const std::string label = "game " + std::to_string(c.game) + " version " + std::to_string(c.version);

        C::ConstraintController chain = C::ConstraintController::For(&owner);
        const auto [ok, consumed] = Read(chain, bytes);
        // A failed ASSERT leaves the whole test, not just this pass of the loop, so the label is
        // needed to tell which game and version stopped it.
        ASSERT_TRUE(ok) << label;
        // Success alone would not show that the layout was understood. Ending exactly at the last
        // byte shows that no item of this version was skipped or left unread.
        EXPECT_EQ(consumed, bytes.size()) << label;
        EXPECT_EQ(chain.swing.period, c.expectedPeriod) << label;
        EXPECT_EQ(chain.bobAmount, c.expectedBob) << label;
        EXPECT_EQ(chain.damping, c.expectedDamping) << label;
        if (c.version >= 1) {
            EXPECT_EQ(chain.segmentLength, 0.5f) << label;
            ASSERT_EQ(chain.points.size(), 3u) << label;
            EXPECT_EQ(chain.points[0].value, 3u) << label;
            EXPECT_EQ(chain.points[1].type, C::ChainStoredPoint) << label;
            EXPECT_EQ(chain.points[2].type, C::ChainLinkPoint) << label;
            EXPECT_TRUE(chain.resetVelocities && chain.freeHanging && chain.swingForced) << label;
            EXPECT_EQ(chain.otherFlags, 0x800u) << label;
            EXPECT_EQ(chain.PackedFlags(), s.flags) << label;
        } else {
            EXPECT_TRUE(chain.points.empty()) << label;
        }
        // Tries each length from 0 up to one byte short of the full section, so the cut falls
        // inside items as well as between them.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            C::ConstraintController again = C::ConstraintController::For(&owner);
            // A marker that differs from the stored 0.5. If the reader wrote into the controller
            // before it had checked the whole section, a late cut would leave 0.5 here instead of
            // 7.
            again.segmentLength = 7.0f;
            // The shortened bytes get a vector of their own, so a read past the cut leaves the
            // allocation's contents instead of quietly finding the rest of the section. With cut 0
            // the vector is empty and its data pointer may be null.
            const std::vector<std::uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            ASSERT_FALSE(Read(again, shorter).first) << label << " cut at " << cut;
            EXPECT_EQ(again.segmentLength, 7.0f) << label << ": a refused section changes nothing";
        }
    }
}

TEST(HangingChainSection, RefusesBadValues) {
    WorldBuilder world(2);
    vur::ziz::GameObject& owner = world.Object(0x2000).Get();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        ChainSection section;
    };
    std::vector<Case> cases;
    // Starts from a fresh section with two free points and applies one change, so the cases do not
    // build on each other and a refusal can be traced to the value named in the text.
    auto add = [&](const char* what, auto change) {
        ChainSection s;
        s.points = FreePoints(2);
        change(s);
        cases.push_back({what, s});
    };
    add("period 0", [](ChainSection& s) { s.period = 0.0f; });
    add("negative period", [](ChainSection& s) { s.period = -1.0f; });
    add("NaN maximum angle", [&](ChainSection& s) { s.maximumAngle = nan; });
    add("infinite spring", [&](ChainSection& s) { s.spring = inf; });
    add("infinite plane bias", [&](ChainSection& s) { s.planeBias = inf; });
    add("NaN gravity", [&](ChainSection& s) { s.gravity[1] = nan; });
    add("point type 3", [](ChainSection& s) { s.points[1].first = 3; });
    add("point type 16", [](ChainSection& s) { s.points[0].first = 16; });
    // A point's value is a 32-bit word. For this type the word holds the bits of a float, so the
    // infinity has to be put in by bit pattern, not by numeric conversion.
    add("stored point that is not finite", [](ChainSection& s) {
        s.points[0] = {C::ChainReadStoredPoint, std::bit_cast<std::uint32_t>(INFINITY)};
    });
    for (const Case& c : cases) {
        C::ConstraintController chain = C::ConstraintController::For(&owner);
        EXPECT_FALSE(Read(chain, HangingChainSection(c.section, 2)).first) << c.what;
        // The controller starts without points, so an empty list shows that nothing from the
        // refused section was kept, even where the bad value comes after or among good points.
        EXPECT_TRUE(chain.points.empty()) << c.what;
    }
    // A count larger than the bytes left could hold.
    ChainSection s;
    s.points = FreePoints(2);
    std::vector<std::uint8_t> bytes = HangingChainSection(s, 2);
    // The section ends with a 4-byte count followed by 8 bytes for each point. With two points the
    // count therefore starts 20 bytes before the end.
    const std::size_t countAt = bytes.size() - 2 * 8 - 4;
    // The count is little-endian, so its fourth byte is the highest. Multiplied by 8 in 32 bits,
    // 0x40000002 wraps to 16, which is exactly the size of the two points present; a check done
    // that way would let the count through.
    bytes[countAt + 3] = 0x40; // 0x40000002 points: refused before anything is made for them
    C::ConstraintController chain = C::ConstraintController::For(&owner);
    EXPECT_FALSE(Read(chain, bytes).first);
}

// Traces the plane by hand: the Y row (0, 0, -2) is negated and brought to length 1, giving the
// normal (0, 0, 1). Its product with the position (1, 2, 3) is 3, and the bias of 0.5 makes the
// offset 3.5.
TEST(HangingChainSection, TakesTheStoredPointAndThePlaneFromTheOwner) {
    WorldBuilder world(1);
    // The owner's Y row points along -z: the plane faces up through the owner, raised by the bias.
    vur::ziz::GameObject& owner =
        world.Object(0x2000).At(1, 2, 3).Rotation({{{1, 0, 0}, {0, 0, -2}, {0, 1, 0}}}).Get();
    ChainSection s;
    s.planeBias = 0.5f;
    // The float carried in the point's value becomes the x of the stored point; y and z come out
    // as 0.
    s.points = {{C::ChainReadStoredPoint, std::bit_cast<std::uint32_t>(4.5f)}};
    C::ConstraintController chain = C::ConstraintController::For(&owner);
    // Set before reading so that the 0 expected afterwards can't be a leftover from construction.
    chain.twistSpeed = 3.0f;
    ASSERT_TRUE(Read(chain, HangingChainSection(s, 1)).first);
    ExpectNear(chain.points[0].storedPoint, {4.5f, 0.0f, 0.0f}, "stored point");
    ExpectNear(chain.planeNormal, {0.0f, 0.0f, 1.0f}, "plane normal");
    EXPECT_FLOAT_EQ(chain.planeOffset, 3.5f);
    EXPECT_EQ(chain.twistSpeed, 0.0f) << "reading replaces the whole controller";
    ExpectNear(chain.previousOwnerPosition, {1, 2, 3}, "previous owner position");
}

TEST(HangingChainSection, BindsToTheOwnersChildObjectsAndRebindResetsTheGrab) {
    WorldBuilder world(1);
    ChainSection s;
    s.points = {{C::ChainFreePoint, 0},
                {C::ChainLinkPoint, 1},
                {C::ChainGrabbedPoint, 2},
                {C::ChainPinnedPoint, 9},
                {C::ChainReadStoredPoint, 0}};
    // The kit has already read, bound and rebound the chain when its constructor returns, so the
    // checks below see the result of all three.
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    EXPECT_EQ(chain.points[0].boundObject.get(), &kit.Child(0));
    EXPECT_EQ(chain.points[2].boundObject.get(), &kit.Child(2));
    EXPECT_EQ(chain.points[4].type, C::ChainStoredPoint);
    EXPECT_EQ(chain.points[1].type, C::ChainFreePoint) << "rebinding frees links";
    EXPECT_EQ(chain.points[2].type, C::ChainFreePoint) << "rebinding frees grabs";
    EXPECT_EQ(chain.points[3].holder, nullptr) << "a pinned point hangs from nothing";
    EXPECT_EQ(chain.points[0].holder.get(), &kit.Owner());
    EXPECT_TRUE(chain.detachRiders);
    EXPECT_EQ(chain.swing.amplitude, 1.0f);
    EXPECT_EQ(chain.swing.rampTime, 1.0f);
    EXPECT_TRUE(chain.swing.stopped);
    ExpectNear(chain.points[1].previousPosition, kit.Position(1), "previous position");
    // An index past the child list binds nothing.
    kit.Owner().childObjects.resize(3);
    // Binding again over existing bindings must also clear those that no longer have a child:
    // three children leave indexes 0 to 2, so point 2 keeps its object and point 3 ends with none.
    C::BindConstraintController(chain, kit.Record());
    EXPECT_EQ(chain.points[3].boundObject, nullptr);
    EXPECT_EQ(chain.points[2].boundObject.get(), &kit.Child(2));

    // A copy for a spawned object keeps the parameters and releases the holders.
    vur::ziz::GameObject& spawned = world.Object(0x2000).At(5, 0, 0).Get();
    // This record is made by hand and belongs to no object's list, so the test destroys it itself
    // at the end.
    C::Modifier* record = C::NewModifier();
    record->kind = C::HangingChainKind;
    // A count other than 0 makes the reset in the copy visible.
    chain.bobCounter = 40;
    const auto copy = C::CopyConstraintController(chain, &spawned, *record);
    EXPECT_EQ(copy->owner.get(), &spawned);
    EXPECT_EQ(copy->bobCounter, 0u);
    EXPECT_EQ(copy->points[0].holder, nullptr);
    EXPECT_EQ(copy->points.size(), chain.points.size());
    // The copy must start from the spawned object's place. Steps shift the points against the
    // owner's motion since this position, so keeping the source's value would turn the distance
    // between the two objects into a sudden jump.
    ExpectNear(copy->previousOwnerPosition, {5, 0, 0}, "copy's owner position");
    C::DestroyModifierRecord(record);
}

TEST(HangingChainSection, ASpawnedCopyBindsToTheNewOwnersChildren) {
    WorldBuilder world(1);
    ChainSection s;
    s.segmentLength = 0.25f;
    s.points = FreePoints(2);
    ChainOwnerKit source(world, s);
    ChainOwnerKit spawned(world, s, {5, 0, 10});
    C::CopyModifiers(&spawned.Owner(), &source.Owner(), 0.0f);
    // Both kits come with a chain of their own. One modifier after copying means the copy took the
    // place of the destination's chain instead of joining it.
    ASSERT_EQ(spawned.Owner().modifiers.size(), 1u);
    const C::Modifier& record = *spawned.Owner().modifiers[0];
    const auto* copy = C::PayloadAs<C::ConstraintController>(record);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &source.Chain());
    // The alternate pass bit has to survive copying, because the driver passes over a modifier
    // without it and the spawned chain would hang still.
    EXPECT_TRUE(record.flags & C::ModifierAlternatePass);
    EXPECT_EQ(copy->owner.get(), &spawned.Owner());
    EXPECT_EQ(copy->segmentLength, 0.25f);
    EXPECT_EQ(copy->points[1].boundObject.get(), &spawned.Child(1));
    // This also tells the copy from the chain the kit made, whose first point would have its owner
    // as holder after rebinding.
    EXPECT_EQ(copy->points[0].holder, nullptr) << "holders wait for the next rebind";
    EXPECT_EQ(source.Chain().points[1].boundObject.get(), &source.Child(1)) << "the template keeps its own";
}

} // namespace
