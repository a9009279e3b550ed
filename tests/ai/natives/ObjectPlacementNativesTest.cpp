// The object natives on placement, orientation and hierarchy: local transforms of attached objects, moves
// in the object's own axes (also per animation key), the view cone, rotations, rebuilt and faced
// rotations that stay orthonormal, scales, attaching with its refusals, hiding, children by model, the
// object a visual belongs with, and the objects of navigation networks.
#include "ai/natives/ObjectNativesFixture.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/tracks/TrackState.h"
#include "navigation/NetworkResources.h"
#include "navigation/ObjectAccess.h"
#include "render/ObjectVisual.h"
#include "support/NavigationFixtures.h"
#include "support/VectorExpect.h"

#include <cmath>
#include <numbers>

namespace {

namespace AI = Engine::AI;
namespace T = Engine::Math::Transform;
using Engine::Math::Vec3;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::HangFrom;
using Karnwick::Testing::VariableSetWriter;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Runs script text that calls the natives by number and checks what they leave behind. A test
// builds its objects, pushes arguments in the order the native expects, ends the text with "lib"
// and the number, and runs it through Completes with one object selected. Results come from two
// places: the objects' own fields, and the script stack, read with BitsAt, IntAt, FloatAt or VecAt
// before the next run. Many tests make their calls in sequence on the same object, so later
// expectations build on earlier ones. The animation context and the navigation links live outside
// the objects and are put back before a test ends.
class ObjectPlacementNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    GameObject& At(float x, float y, float z) { return world->Object(Flags::Hierarchy).At(x, y, z).Get(); }
    static Vec3 Row(const GameObject& o, int r) { return o.worldTransform.matrix.Axis(r); }
    // Unit rows at right angles that keep their handedness.
    static void ExpectOrthonormal(const GameObject& o, const std::string& name) {
        const Vec3 x = Row(o, 0), y = Row(o, 1), z = Row(o, 2);
        for (const Vec3& r : {x, y, z})
            EXPECT_NEAR(Engine::Math::Length3(r), 1.0f, 1e-4f) << name;
        EXPECT_NEAR(Engine::Math::Dot(x, y), 0.0f, 1e-4f) << name;
        EXPECT_NEAR(Engine::Math::Dot(y, z), 0.0f, 1e-4f) << name;
        EXPECT_NEAR(Engine::Math::Dot(x, z), 0.0f, 1e-4f) << name;
        // A mirrored basis also has unit rows at right angles, so the checks above let it through.
        // The triple product tells the two apart: rows (1,0,0), (0,1,0), (0,0,-1) give -1, a true
        // rotation gives 1.
        EXPECT_NEAR(Engine::Math::Dot(Engine::Math::Cross(x, y), z), 1.0f, 1e-4f) << name;
    }
};

TEST_F(ObjectPlacementNativesTest, TheLocalTransformOfAnAttachedObjectFlipsTheSecondAxis) {
    GameObject& parent = At(5, 0, 0);
    GameObject& child = At(6, 0, 0);
    // This call comes before HangFrom on purpose: with no parent the native must store nothing, so
    // the local x stays 0 instead of becoming 1.
    Completes(Vectors({{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) + "lib 8181", &child);
    EXPECT_EQ(child.localTransform.matrix.Translation().x, 0.0f) << "an unattached object keeps none";
    HangFrom(child, parent);
    // The second axis given is the facing: stored negated, the three rows keep their handedness.
    Completes(Vectors({{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}) + "lib 8181", &child);
    // Worked through: the given (0,1,0) is stored as (0,-1,0), and (1,0,0) cross (0,-1,0) is
    // (0,0,-1), which is the third axis given. That is why this call passes a negative third axis.
    ExpectNear(child.localTransform.matrix.Axis(1), {0, -1, 0}, "second row");
    ExpectNear(child.localTransform.matrix.Translation(), {1, 2, 3}, "translation");
    // The parent stands unrotated at (5,0,0), so the local (1,2,3) lands at (6,2,3). The child
    // began at x = 6, so y and z are what show that the world transform was updated.
    ExpectNear(child.worldTransform.matrix.Translation(), {6, 2, 3}, "applied through the parent");
}

TEST_F(ObjectPlacementNativesTest, AMoveAlongTheObjectsAxesCoversThePartOfAKeyThisStep) {
    GameObject& o = At(0, 0, 0);
    // A quarter turn about z, written straight into the rows, which is why the rotation flag is
    // set by hand too. The offset (2,0,0) then means two units along row 0, that is (0,2,0) in the
    // world.
    o.worldTransform.matrix.SetAxis(0, {0, 1, 0});
    o.worldTransform.matrix.SetAxis(1, {-1, 0, 0});
    o.worldTransform.flags.hasRotation = 1;
    Completes(Vectors({{2, 0, 0}}) + "lib 8180", &o);
    ExpectNear(o.worldTransform.matrix.Translation(), {0, 2, 0}, "the whole offset along the first axis");

    // Inside a value program of a track at rate 30, a step of 0.25 s covers half a key.
    Engine::Animation::SteppingContext& context = Engine::Animation::Context();
    // The context is shared by whoever calls Context(), and it is about to point at this test's
    // locals, so it must be restored before they go out of scope. An assertion failing inside
    // Completes returns from that helper alone, so the restoring line still runs.
    const Engine::Animation::SteppingContext saved = context;
    Engine::Animation::KeyRecord key;
    Engine::Animation::TrackState track;
    track.rate = 30.0f;
    float step = 0.25f;
    context.key = &key;
    context.trackState = &track;
    context.stepTime = &step;
    Completes(Vectors({{2, 0, 0}}) + "lib 8180", &o);
    context = saved;
    // Half of the offset 2 is 1, added along row 0 to the y = 2 left by the first call. Had the
    // native ignored the step, y would be 4.
    ExpectNear(o.worldTransform.matrix.Translation(), {0, 3, 0}, "half the offset");
}

TEST_F(ObjectPlacementNativesTest, TheViewConeMeasuresPointsAheadOnly) {
    GameObject& o = At(0, 0, 0); // facing -y
    // The pushed value is the distance to a point that is seen and 0 for one that is not. The
    // point (0,-3,4) is 5 away with a cosine of 3/5 = 0.6, below 0.9, so it is refused; with flat
    // set its height is left out, the cosine becomes 1 and the distance 3. The object's own
    // position gives 0 even with a limit of -2, which no cosine can fail.
    const struct {
        Vec3 point;
        float minCosine, range;
        std::int32_t flat;
        float pushed;
    } cases[] = {
        {{0, -5, 0}, 0.9f, 10, 0, 5}, {{0, 5, 0}, 0.9f, 10, 0, 0},  {{0, -20, 0}, 0.9f, 10, 0, 0},
        {{0, 0, 0}, -2.0f, 10, 0, 0}, {{0, -3, 4}, 0.9f, 10, 0, 0}, {{0, -3, 4}, 0.9f, 10, 1, 3},
    };
    for (const auto& c : cases) {
        Completes(Vectors({c.point}) + Float(c.minCosine) + Float(c.range) + Int(c.flat) + "lib 8165", &o);
        EXPECT_NEAR(FloatAt(0), c.pushed, 1e-5f) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
}

TEST_F(ObjectPlacementNativesTest, RotationsTurnAboutTheAxisAskedForAndNothingForZero) {
    GameObject& o = At(1, 2, 3);
    // The zero angle has to come first, while the flag is still clear; after the real turn below
    // it could no longer show that nothing was touched.
    Completes(Float(0) + "lib 8105", &o);
    EXPECT_EQ(o.worldTransform.flags.hasRotation, 0) << "angle 0 leaves even the rotation flag";
    Completes(Vectors({{0, std::numbers::pi_v<float> / 2, 0}}) + "lib 8104", &o);
    EXPECT_EQ(o.worldTransform.flags.hasRotation, 1);
    ExpectNear(Row(o, 1), {0, 1, 0}, "a turn about y keeps the second row");
    ExpectOrthonormal(o, "about y");
    // The object stands away from the origin so that a turn about the world's origin would move
    // it. An unchanged position shows that it turns in place.
    ExpectNear(o.worldTransform.matrix.Translation(), {1, 2, 3});

    // A fresh object keeps the first turn out of this one. Native 8164 takes the axis and then the
    // angle, whereas 8104 takes a vector of angles.
    GameObject& p = At(0, 0, 0);
    Completes(Vectors({{0, 0, 1}}) + Float(std::numbers::pi_v<float> / 2) + "lib 8164", &p);
    ExpectOrthonormal(p, "about an axis");
    ExpectNear(Row(p, 2), {0, 0, 1}, "a turn about z keeps the third row");
}

TEST_F(ObjectPlacementNativesTest, RebuiltAndFacedRotationsStayOrthonormalWhereTheCrossProductVanishes) {
    // All but the last case pair two parallel directions, whose cross product is zero and cannot
    // be normalised into a row. A native without a substitute axis would leave zero or NaN rows,
    // and either fails the orthonormal check. The last case is the ordinary path, with a direction
    // of length about 1.41 that must still give unit rows.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"up along the second row", Vectors({{0, 1, 0}}) + "lib 8124"},
        {"facing along up", Vectors({{0, 0, 1}, {0, 0, 1}}) + "lib 8125"},
        {"facing down the third row", Vectors({{0, 0, -1}}) + "lib 8118"},
        {"in place, down the third row", Vectors({{0, 0, -1}}) + "lib 8200"},
        {"direction along the axis", Vectors({{0, 0, 2}, {0, 0, 1}}) + "lib 8199"},
        {"an ordinary direction", Vectors({{1, -1, 0}}) + "lib 8118"},
    };
    // Each case gets its own unrotated object, so the rotation flag must come from that case's
    // native and not from an earlier one.
    for (const auto& c : cases) {
        GameObject& o = At(0, 0, 0);
        Completes(c.text, &o);
        EXPECT_EQ(o.worldTransform.flags.hasRotation, 1) << c.name;
        ExpectOrthonormal(o, c.name);
    }
    GameObject& o = At(0, 0, 0);
    Completes(Vectors({{1, 0, 0}}) + "lib 8118", &o);
    ExpectNear(Row(o, 1), {-1, 0, 0}, "the object faces along minus its second row");
}

TEST_F(ObjectPlacementNativesTest, ScalesNearOneOrZeroAreDropped) {
    GameObject& o = At(0, 0, 0);
    // A real scale is set first so that the later (1,1,1) has something to drop: the flag must go
    // from 1 back to 0.
    Completes(Vectors({{2, 3, 4}}) + "lib 8126", &o);
    EXPECT_EQ(o.worldTransform.flags.hasScale, 1);
    Completes("lib 8127", &o);
    ExpectNear(VecAt(0), {2, 3, 4});
    Completes(Vectors({{1, 1, 1}}) + "lib 8126", &o);
    EXPECT_EQ(o.worldTransform.flags.hasScale, 0);
    // An absent scale is stored as zeros, not ones. Code that multiplies by the stored values
    // without looking at the flag would flatten the object; the native that reads the scale gives
    // (1,1,1) here.
    ExpectNear(o.worldTransform.matrix.Scale(), {0, 0, 0}, "stored scales");
    Completes("lib 8127", &o);
    ExpectNear(VecAt(0), {1, 1, 1});
}

TEST_F(ObjectPlacementNativesTest, AnAttachedObjectKeepsWhatAScriptPlacedThroughTheHierarchyUpdate) {
    GameObject& parent = At(10, 0, 0);
    GameObject& child = At(11, 0, 0);
    HangFrom(child, parent);
    Completes(Vectors({{12, 5, 0}}) + "lib 8102", &child);
    // The update rebuilds the child's world transform from the parent and the local transform. The
    // position lasts because the native also changed the local one: (12,5,0) less the parent's
    // (10,0,0) is (2,5,0).
    child.UpdateAttachedTransform();
    ExpectNear(child.worldTransform.matrix.Translation(), {12, 5, 0}, "set position");
    Completes(Float(std::numbers::pi_v<float> / 2) + "lib 8107", &child);
    const Vec3 turned = Row(child, 0);
    child.UpdateAttachedTransform();
    ExpectNear(Row(child, 0), turned, "the turn survives");
    ExpectNear(child.worldTransform.matrix.Translation(), {12, 5, 0}, "and the position with it");
    // A move by a delta is not carried into the local transform.
    Completes(Vectors({{0, 0, 1}}) + "lib 8100", &child);
    // The delta shows in the world transform at once, but the local z is still 0, so the next
    // update takes the child back to z = 0.
    EXPECT_EQ(child.worldTransform.matrix.Translation().z, 1.0f);
    child.UpdateAttachedTransform();
    EXPECT_EQ(child.worldTransform.matrix.Translation().z, 0.0f);
    parent.worldTransform.matrix.SetTranslation({20, 0, 0});
    // No update is called after the parent moved, so the native has to work the position out from
    // the parent itself: 20 + 2 gives x = 22.
    Completes("lib 8101", &child);
    ExpectNear(VecAt(0), {22, 5, 0}, "the position read follows the parent");
}

TEST_F(ObjectPlacementNativesTest, AttachingPushesThePreviousParentAndRefusesCycles) {
    GameObject& parent = At(4, 0, 0);
    GameObject& child = At(5, 1, 0);
    Completes(Token(&parent) + "lib 8156", &child);
    EXPECT_EQ(BitsAt(0), 0u);
    EXPECT_EQ(child.attachParent, &parent);
    EXPECT_NE(child.flagWord & Flags::Attached, 0u);
    // The local transform is derived so that the child does not move: (5,1,0) less the parent's
    // (4,0,0) is (1,1,0). It is kept here to show that attaching to the same parent again does not
    // add the offset twice.
    const T::Value derived = child.localTransform.matrix;
    Completes(Token(&parent) + "lib 8156", &child);
    EXPECT_EQ(BitsAt(0), Engine::World::Objects::TokenOf(&parent))
        << "the second time it is the previous one";
    ExpectNear(child.localTransform.matrix.Translation(), derived.Translation(), "the same local transform");
    ExpectNear(child.localTransform.matrix.Translation(), {1, 1, 0});
    ExpectNear(child.worldTransform.matrix.Translation(), {5, 1, 0}, "the world placement stays");

    // Neither the object itself nor one hanging below it can be its parent.
    for (GameObject* refused : {&child}) {
        Completes(Token(refused) + "lib 8156", &child);
        // A refusal still pushes the current parent, just as a repeated attach does. The pushed
        // token therefore does not tell whether the call was accepted; attachParent and the flag
        // do.
        EXPECT_EQ(BitsAt(0), Engine::World::Objects::TokenOf(&parent));
        EXPECT_EQ(child.attachParent, &parent);
    }
    // The child already hangs from the parent, so this would close a loop. The 0 pushed is the
    // parent's own previous parent, of which it has none.
    Completes(Token(&child) + "lib 8156", &parent);
    EXPECT_EQ(BitsAt(0), 0u);
    EXPECT_EQ(parent.flagWord & Flags::Attached, 0u) << "the parent does not hang from its child";

    // In the later games the token of a dead object detaches.
    GameObject& gone = At(0, 0, 0);
    // The token is taken while the object is still registered; after Unregister it no longer leads
    // to a live object.
    const std::uint32_t goneToken = Engine::World::Objects::TokenOf(&gone);
    Engine::World::Objects::Unregister(&gone);
    Completes(Int(goneToken) + "lib 8156", &child);
    // Detaching this way pushes 0 although the child had a parent until now, unlike an attach,
    // which pushes the previous one.
    EXPECT_EQ(BitsAt(0), 0u);
    EXPECT_EQ(child.flagWord & Flags::Attached, 0u);
}

TEST_F(ObjectPlacementNativesTest, HidingLetsGoOfTheParentAndShowingStartsTheObjectOnce) {
    // Both start events raise the same counter, so one showing adds 2, while a call that sends
    // nothing leaves the number as it was.
    AI::Instance& script =
        Script(VariableSetWriter().Int(0xA1, 0), {.handlers = {{4, CountEvent}, {5, CountEvent}}});
    GameObject& o = Scripted(script);
    GameObject& parent = At(3, 0, 0);
    o.worldTransform.matrix.SetTranslation({4, 0, 0});
    HangFrom(o, parent);

    Completes(Int(1) + "lib 8153", &o);
    EXPECT_EQ(o.state.removed, 1);
    EXPECT_EQ(o.flagWord & Flags::Attached, 0u);
    EXPECT_EQ(o.attachParent, nullptr);
    ExpectNear(o.worldTransform.matrix.Translation(), {4, 0, 0}, "where it hung");
    Completes(Int(1) + "lib 8153", &o);
    // Neither the first hiding nor the repeated one sends event 4 or 5; the counter moves only on
    // the change from removed to shown.
    EXPECT_EQ(IntVar(script, 0), 0);
    Completes(Int(0) + "lib 8153", &o);
    EXPECT_EQ(o.state.removed, 0);
    EXPECT_EQ(IntVar(script, 0), 2) << "events 5 and 4";
    Completes(Int(0) + "lib 8153", &o);
    EXPECT_EQ(IntVar(script, 0), 2) << "showing a shown object sends nothing";
}

TEST_F(ObjectPlacementNativesTest, ChildrenOfAModelAreCollectedUpToTheCapacity) {
    constexpr std::uint32_t ModelKey = 0x7100001;
    AI::Instance& first = Script(VariableSetWriter().Int(0xA1, 0), {}, ModelKey);
    // The second instance is made from the first one's model, so both match ModelKey, while the
    // other script does not.
    AI::Instance& second = Instance(*first.model);
    AI::Instance& other = Script(VariableSetWriter().Int(0xA1, 0));
    GameObject& parent = world->Object(Flags::Hierarchy).Enter();
    GameObject* children[3] = {};
    // The child that does not match sits in the middle, so the result also shows that tokens are
    // written without a gap: children 0 and 2 land in the first two slots.
    AI::Instance* instances[3] = {&first, &other, &second};
    for (int i = 0; i < 3; ++i) {
        children[i] = &world->Object(Flags::Hierarchy).Enter().Get();
        children[i]->aiInstance = instances[i];
        HangFrom(*children[i], parent);
    }
    const std::string collect = Int(ModelKey) + "local int 256\n ";
    Completes(collect + Int(0) + "lib 8201", &parent);
    EXPECT_EQ(IntAt(0), 0) << "capacity 0";
    Completes(collect + Int(8) + "lib 8201", &parent);
    EXPECT_EQ(IntAt(0), 2);
    // Tokens are written as consecutive 32-bit values from byte 256 of the locals, the address the
    // script text passed.
    std::int32_t written[2];
    std::memcpy(written, AI::LocalsArena + 256, sizeof written);
    EXPECT_EQ(static_cast<std::uint32_t>(written[0]), Engine::World::Objects::TokenOf(children[0]));
    EXPECT_EQ(static_cast<std::uint32_t>(written[1]), Engine::World::Objects::TokenOf(children[2]));
}

TEST_F(ObjectPlacementNativesTest, TheVisualOwnerIsTheObjectTheVisualNamesElseTheSkeletonOwnerOfAProxy) {
    GameObject& named = Plain();
    GameObject& skeleton = Plain();
    GameObject& shown = Plain(Flags::Hierarchy | Flags::Visual);
    ASSERT_NE(shown.visual, nullptr);
    GameObject& bare = Plain(Flags::Hierarchy | Flags::Visual);
    GameObject& proxy = Plain(Flags::Hierarchy | Flags::Animated);
    // This object has a visual that names nothing and a skeleton owner as well. The expected
    // answer is none: having a visual settles the question, and the skeleton owner is not a
    // fallback for an empty link.
    GameObject& both = Plain(Flags::Hierarchy | Flags::Visual | Flags::Animated);
    shown.visual->links.objects[0] = &named;
    proxy.animation.partList.owner = &skeleton;
    both.animation.partList.owner = &skeleton;
    const struct {
        const char* name;
        GameObject* on;
        const GameObject* owner;
    } cases[] = {
        {"the object the visual names", &shown, &named},
        {"a visual that names none", &bare, nullptr},
        {"the proxy's skeleton owner", &proxy, &skeleton},
        {"a visual goes before the proxy link", &both, nullptr},
        {"neither", &named, nullptr},
        {"no selection", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        Completes("lib 8187", c.on);
        EXPECT_EQ(BitsAt(0), Engine::World::Objects::TokenOf(c.owner)) << c.name;
    }
    // The links are taken back before the fixture's teardown, so that no object still names
    // another one by then.
    shown.visual->links.objects[0] = nullptr;
    proxy.animation.partList.owner = both.animation.partList.owner = nullptr;
}

// A network rooted at r: r links to a, b and c in that order. Accepted nodes carry flag 0x20.
TEST_F(ObjectPlacementNativesTest, NetworkObjectsAreTheNearestAcceptedNodeAndTheLinkBefore) {
    namespace Nav = Engine::Navigation;
    constexpr std::uint32_t NetworkKey = 0x7200001;
    constexpr std::uint32_t Accepted = 0x20;
    Karnwick::Testing::NavigationState navigation{Engine::Core::CurrentGame()};
    Nav::NetworkBackend = &loader;
    // The list owns the network; the raw pointer stays good even if the list grows, because the
    // network itself is on the heap.
    Nav::Network* network = Nav::Networks.emplace_back(std::make_unique<Nav::Network>()).get();
    loader.Register(loader.ResolveKey(NetworkKey), network);

    GameObject& r = At(0, 0, 0);
    GameObject& a = At(4, 0, 0);
    GameObject& b = At(2, 0, 0);
    GameObject& c = At(9, 0, 0);
    GameObject& seeker = At(1, 0, 0);
    network->root = &r;
    for (GameObject* node : {&r, &a, &b, &c})
        node->state.active = 1;
    // From the seeker at x = 1, r and b are both 1 away, a is 3 and c is 8. Only a and b carry the
    // flag, so r is passed over in spite of its distance and b is the nearest accepted node.
    a.flagWord |= Accepted;
    b.flagWord |= Accepted;
    // One link set on the stack serves all four nodes. Its order a, b, c decides what "the link
    // before" means, and r appears in none of the links.
    Nav::LinkSet links;
    links.entries.push_back({network, {{0, 0, 0.0f, &a}, {0, 0, 0.0f, &b}, {0, 0, 0.0f, &c}}});
    for (GameObject* o : {&r, &a, &b, &c})
        Nav::LinkSetSlot(*o) = &links;
    AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 0));
    for (GameObject* o : {&r, &a, &b, &c})
        o->aiInstance = &script;

    // Both helpers only build script text; nothing runs until the loop below. A null target or
    // object becomes token 0, which the natives take as no object.
    const auto find = [&](std::uint32_t key, const GameObject* target, int mode) {
        return Int(key) + Int(Accepted) + Int(0) + Int(0) + Token(target) + Int(mode) + "lib 9506";
    };
    const auto before = [&](std::uint32_t key, const GameObject* o) {
        return Int(key) + Token(o) + "lib 9514";
    };
    // With b as the target, mode 0 still answers b, but mode 1 leaves the target out and a is the
    // one accepted node that remains. NetworkKey + 1 was not registered, so it stands for a
    // network that cannot be found.
    const struct {
        const char* name;
        std::string text;
        GameObject* on;
        const GameObject* pushed;
    } cases[] = {
        {"the nearest accepted node", find(NetworkKey, &b, 0), &seeker, &b},
        {"towards a target, which is never the answer", find(NetworkKey, &b, 1), &seeker, &a},
        {"another mode finds nothing", find(NetworkKey, nullptr, 2), &seeker, nullptr},
        {"no network", find(NetworkKey + 1, nullptr, 0), &seeker, nullptr},
        {"no selection", find(NetworkKey, nullptr, 0), nullptr, nullptr},
        {"the link before the object's own", before(NetworkKey, &c), nullptr, &b},
        {"the first link has none before it", before(NetworkKey, &a), nullptr, nullptr},
        {"an object without a link to itself", before(NetworkKey, &r), nullptr, nullptr},
        {"no object: the network's own", before(NetworkKey, nullptr), nullptr, &r},
        {"no network for the link", before(NetworkKey + 1, nullptr), nullptr, nullptr},
    };
    for (const auto& k : cases) {
        Completes(k.text, k.on);
        EXPECT_EQ(BitsAt(0), Engine::World::Objects::TokenOf(k.pushed)) << k.name;
    }
    // The same question gave b in the table above; the instance is the one thing changed, so the 0
    // comes from its absence.
    c.aiInstance = nullptr;
    Completes(before(NetworkKey, &c), nullptr);
    EXPECT_EQ(BitsAt(0), 0u) << "an object without AI";

    // The slots point at the link set on this test's stack, which is gone once the test returns,
    // so they must be emptied here.
    for (GameObject* o : {&r, &a, &b, &c})
        Nav::LinkSetSlot(*o) = nullptr;
    // The nodes shared one instance, so each lets go of it; c already did so above.
    for (GameObject* o : {&r, &a, &b})
        o->aiInstance = nullptr;
}

} // namespace
