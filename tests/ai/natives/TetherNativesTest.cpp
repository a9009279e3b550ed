// The tether natives: grabbing a tether, its grab point, the swing in stages, its speed and mode, and
// binding the selected object's tethers to another object.
#include "ai/natives/ObjectNativesFixture.h"

#include "support/TetherFixtures.h"
#include "support/VectorExpect.h"
#include "world/objects/ObjectRegistry.h"

#include <limits>

namespace {

namespace C = Engine::World::Components;
using Engine::Math::Vec3;
using Engine::World::Objects::TokenOf;
using Karnwick::Testing::ExpectNear;
using vur::ziz::GameObject;

// Two columns of three paired points (x 0, y 0 or 0.1, z 0 to 2), each paired with its neighbour.
class TetherNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    // Bone i stands at (0, 0, i) for the first three and at (0, 0.1, i - 3) for the rest, and
    // point i uses bone i. The pair of a point is (i + 3) % 6, so points 1 and 4 name each other
    // at the same height. The expected grips and the top index in the tests rest on this layout.
    C::Tether& Rope(GameObject& owner) {
        std::vector<Vec3> bones;
        Karnwick::Testing::TetherSection s;
        for (std::uint32_t i = 0; i < 6; ++i) {
            bones.push_back({0.0f, i < 3 ? 0.0f : 0.1f, static_cast<float>(i % 3)});
            s.points.push_back({2u, i, 0, 0, (i + 3) % 6});
        }
        Karnwick::Testing::GiveBones(owner, bones);
        s.gravity = {};
        return Karnwick::Testing::AddTether(owner, s);
    }
    // The owner's token has to be pushed before the other arguments, so it leads the script text
    // and the call comes last in rest.
    std::string On(const GameObject* owner, const std::string& rest) { return Token(owner) + rest; }
};

TEST_F(TetherNativesTest, GrabAndSwingInStages) {
    InGame(2);
    GameObject& owner = Plain(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Behaviour);
    C::Tether& t = Rope(owner);
    GameObject& bare = Plain();
    // Points 2 and 5 both stand at z 2, and the tie goes to 5. The grips below therefore expect y
    // 0.1, the column of point 5.
    ASSERT_EQ(t.topIndex, 5u);

    // In the sloped row the ray starts at x 2 and covers two units to reach the rope at x 0,
    // rising 2 x 0.5, which gives z 1. In the third row the direction is zero, so the start height
    // counts, and 7 is held down to the top point's 2. Without a tether or an owner the grip is
    // the zero vector.
    const struct {
        const char* name;
        const GameObject* owner;
        Vec3 point;
        Vec3 direction;
        Vec3 grip;
    } grabs[] = {
        {"a level direction grips at the point's height", &owner, {3, 0, 1.5f}, {1, 0, 0}, {0, 0.1f, 1.5f}},
        {"along a slope to the top point's line", &owner, {2, 0, 0.0f}, {-1, 0, 0.5f}, {0, 0.1f, 1.0f}},
        {"above the top", &owner, {0, 0, 7.0f}, {0, 0, 0}, {0, 0.1f, 2.0f}},
        {"no tether", &bare, {0, 0, 1.0f}, {1, 0, 0}, {0, 0, 0}},
        {"no owner", nullptr, {0, 0, 1.0f}, {1, 0, 0}, {0, 0, 0}},
    };
    for (const auto& g : grabs) {
        Completes(Token(g.owner) + Vectors({g.point, g.direction}) + "lib 15765", nullptr);
        ExpectNear(VecAt(0), g.grip, g.name);
    }
    // The last two rows of the table named other owners, so the point kept for this one is still
    // the grip of the third row.
    Completes(On(&owner, "lib 15766"), nullptr);
    ExpectNear(VecAt(0), {0, 0.1f, 2.0f}, "the last grab point");

    Completes(On(&owner, Float(2.5f) + "lib 15774"), nullptr);
    // This comes after a valid rate, so the value read back tells a refused write from one that
    // stored the number or reset the rate.
    Completes(On(&owner, Float(std::numeric_limits<float>::quiet_NaN()) + "lib 15774"), nullptr);
    Completes(On(&owner, "lib 15773"), nullptr);
    EXPECT_EQ(FloatAt(0), 2.5f) << "a rate that is not a number changes nothing";

    // Both calls run in one script, so the second reads the state that the start has just left.
    Completes(On(&owner, "lib 15767\n ") + On(&owner, "lib 15772"), nullptr);
    EXPECT_EQ(IntAt(0), 1);
    EXPECT_EQ(t.swingSpeed, 2.5f) << "the start takes the set rate";

    // Stage 3 with progress 0 is the answer at the end of a swing, and also the one given for an
    // unknown mode or a missing tether, so a script cannot tell these apart by stage.
    const struct {
        const char* name;
        std::int32_t mode;
        float progress;
        std::int32_t stage;
        float stageProgress;
    } stages[] = {
        {"at the start", 1, 0.0f, 0, 0.0f},
        {"half way", 1, 0.5f, 1, 0.6f},
        {"at the end", 2, 1.0f, 3, 0.0f},
        {"an unknown mode has no stages", 5, 0.5f, 3, 0.0f},
    };
    for (const auto& s : stages) {
        Completes(On(&owner, Int(s.mode) + "lib 15781"), nullptr);
        // The tether keeps its progress in the units of swingLength, so the table's fraction is
        // scaled first. The stage is pushed before the stage progress, hence the indices 0 and 1
        // below.
        t.swingProgress = s.progress * t.swingLength;
        Completes(On(&owner, "lib 15770\n ") + On(&owner, "lib 15769"), nullptr);
        EXPECT_EQ(IntAt(0), s.stage) << s.name;
        EXPECT_NEAR(FloatAt(1), s.stageProgress, 1e-5f) << s.name;
    }
    Completes(On(&bare, "lib 15770\n ") + On(&bare, "lib 15769"), nullptr);
    EXPECT_EQ(IntAt(0), 3) << "no tether";
    EXPECT_EQ(FloatAt(1), 0.0f);

    Completes(On(&owner, "lib 15768\n ") + On(&owner, "lib 15772"), nullptr);
    EXPECT_EQ(IntAt(0), 0);
}

TEST_F(TetherNativesTest, TethersAreBoundToALiveTargetOrToNothing) {
    InGame(2);
    GameObject& owner = Plain(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Behaviour);
    C::Tether& t = Rope(owner);
    GameObject& target = Plain();
    // Binding needs this switch on the selected object. The last step of the test turns it off and
    // repeats the first call.
    owner.animation.aiEnabled = 1;

    Completes(Token(&target) + "lib 15868", &owner);
    EXPECT_EQ(t.anchor.get(), &target);
    EXPECT_EQ(t.scriptAnchored, 1);
    EXPECT_EQ(Engine::AI::Regs.selectedObject, nullptr) << "the selection goes back";

    // Unbinding has to clear both the anchor and its flag, which the first call set.
    Completes(Int(0x7FFFFFF0) + "lib 15868", &owner);
    EXPECT_EQ(t.anchor, nullptr) << "a token that does not resolve unbinds";
    EXPECT_EQ(t.scriptAnchored, 0);

    owner.animation.aiEnabled = 0;
    // The anchor is already empty here, so a call that ignored the switch would show up as a bound
    // target.
    Completes(Token(&target) + "lib 15868", &owner);
    EXPECT_EQ(t.anchor, nullptr) << "an object without a script";
}

} // namespace
