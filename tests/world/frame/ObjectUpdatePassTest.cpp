/*
 * Runs the object update pass over small built worlds and checks which objects it updates and in
 * what order. A test makes objects that carry a kind-42 record, links them through draw entries,
 * nodes, part lists, follow tokens or further records, runs the pass and compares the kind-42
 * journal with a list of object addresses. The step double's targets, links and points are keyed
 * by the address of a record, so they are filled after Give has returned it and before the pass
 * runs.
 */
#include "world/frame/ObjectUpdatePass.h"

#include "core/Clock.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/WorldBuilder.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/containers/Containers.h"
#include "world/frame/KindStepDouble.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory_resource>
#include <vector>

namespace {

namespace C = Engine::World::Components;
using Karnwick::Testing::KindStepDouble;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
using Objects = std::vector<const GameObject*>;
namespace Flags = vur::ziz::ObjectFlags;

constexpr float PassNan = std::numeric_limits<float>::quiet_NaN();
constexpr float PassInf = std::numeric_limits<float>::infinity();
using Karnwick::Testing::StepOf;

// A world with the kind steps stood in for. Every object made by Moving carries a kind-42 record, whose
// journaled step shows when the object was updated.
struct PassWorld {
    explicit PassWorld(int game = 1) : world(game) {}
    // The nodes made by Show hold the address of an object from the builder. A destructor body
    // runs before the members are destroyed, so the lists are emptied while those objects still
    // exist.
    ~PassWorld() {
        for (auto& list : world.World().nodeLists)
            list.clear();
    }

    // With listed false the object is built but not entered into the world, so the pass can reach
    // it just through a draw entry, a node, a part list or another object's record.
    GameObject& Moving(bool listed = true, std::uint32_t flags = 0) {
        auto builder = world.Object(Flags::Behaviour | flags);
        if (listed)
            builder.Enter();
        GameObject& object = builder.Get();
        object.state.active = 1;
        object.behaviour.settings[Engine::World::ModifierUpdateSetting] = 1;
        steps.Give<C::Oscillation>(object, 42);
        return object;
    }
    void Show(GameObject& object, std::uint16_t flags = vur::ziz::RenderManagerNode::Active,
              float life = 1.0f) {
        auto node = std::make_shared<vur::ziz::RenderManagerNode>();
        node->type = vur::ziz::RenderManagerNode::ShowsObject;
        node->flags = flags;
        node->lifetime = life;
        node->objectCopy.target = &object;
        world.World().nodeLists[1].push_back(node);
    }
    // Builds a new ObjectPass on each call, because a pass object does its work once and a second
    // Run on it does nothing.
    void Run(const Engine::World::StepParameters& step = StepOf(1.0f / 60.0f)) {
        Engine::Core::ObjectPass pass;
        AddWorld(pass);
        Engine::World::ObjectUpdatePass::Run(pass, step);
    }
    void AddWorld(Engine::Core::ObjectPass& pass) {
        vur::ziz::WorldContainer* w = &world.World();
        pass.worlds.Add(Engine::World::Containers::TokenOf(w),
                        Engine::World::Containers::SharedFromPointer(w));
    }
    Objects Updated() const { return steps.Objects(42); }

    WorldBuilder world;
    KindStepDouble steps;
};

// Sets the application's activity for one scope. The old value is read in the initializer list,
// before the body overwrites it, and put back at the end so later tests are unaffected.
struct AppActivity {
    explicit AppActivity(bool active) : saved(Engine::Core::IsAppActive()) {
        Engine::Core::SetAppActivity(active);
    }
    ~AppActivity() { Engine::Core::SetAppActivity(saved); }
    bool saved;
};

TEST(ObjectUpdatePassTest, UnusableStepOrInactiveApplicationUpdatesNothing) {
    const struct {
        float delta;
        bool active;
    } cases[] = {{0.0f, true}, {PassInf, true}, {-PassInf, true}, {PassNan, true}, {1.0f / 60.0f, false}};
    for (const auto& c : cases) {
        PassWorld w;
        w.Moving();
        AppActivity activity(c.active);
        w.Run(StepOf(c.delta));
        EXPECT_TRUE(w.steps.journal.empty()) << c.delta << " " << c.active;
    }
}

TEST(ObjectUpdatePassTest, PassObjectRunsOnceEvenAfterAnEarlyReturn) {
    PassWorld w;
    w.Moving();
    Engine::Core::ObjectPass pass;
    w.AddWorld(pass);
    // The zero step makes this call return early, yet it still uses the pass object up: the valid
    // 0.5 step in the next call updates nothing.
    Engine::World::ObjectUpdatePass::Run(pass, StepOf(0.0f));
    Engine::World::ObjectUpdatePass::Run(pass, StepOf(0.5f));
    EXPECT_TRUE(w.steps.journal.empty());

    Engine::Core::ObjectPass fresh;
    w.AddWorld(fresh);
    Engine::World::ObjectUpdatePass::Run(fresh, StepOf(0.5f));
    Engine::World::ObjectUpdatePass::Run(fresh, StepOf(0.5f));
    EXPECT_EQ(w.Updated().size(), 1u);
}

// Nine objects are set up by different routes and three are updated. Their expected order is that
// of gathering: object list, then draw list, then nodes.
TEST(ObjectUpdatePassTest, GathersListedDrawnAndShownObjectsOnce) {
    PassWorld w;
    GameObject& listed = w.Moving();
    w.world.World().drawList.push_back({&listed, 0});
    listed.state.drawn = 1;
    GameObject& inactive = w.Moving();
    inactive.state.active = 0;
    GameObject& drawn = w.Moving(false);
    drawn.state.drawn = 1;
    // Has a draw entry but no drawn state, so the entry alone does not admit it.
    GameObject& notDrawn = w.Moving(false);
    w.world.World().drawList.push_back({&drawn, 0});
    w.world.World().drawList.push_back({&notDrawn, 0});
    // Neither listed nor drawn, and hidden as well: the active node is what admits it.
    GameObject& shownHidden = w.Moving(false);
    shownHidden.state.hidden = 1;
    w.Show(shownHidden);
    GameObject& badNode = w.Moving(false);
    w.Show(badNode, 0x89);
    GameObject& expiredNode = w.Moving(false);
    w.Show(expiredNode, vur::ziz::RenderManagerNode::Active, 0.0f);
    GameObject& hiddenListed = w.Moving();
    hiddenListed.state.hidden = 1;
    GameObject& removed = w.Moving();
    removed.state.removed = 1;

    w.Run();
    EXPECT_EQ(w.Updated(), (Objects{&listed, &drawn, &shownHidden}));
}

TEST(ObjectUpdatePassTest, EmptyWorldReferenceIsSkipped) {
    PassWorld w;
    GameObject& listed = w.Moving();
    Engine::Core::ObjectPass pass;
    // The empty entry comes first, so the test fails if the pass stops there instead of going on
    // to the next world.
    pass.worlds.Add(0x1234, nullptr);
    w.AddWorld(pass);
    Engine::World::ObjectUpdatePass::Run(pass, StepOf(1.0f / 60.0f));
    EXPECT_EQ(w.Updated(), (Objects{&listed}));
}

TEST(ObjectUpdatePassTest, ObjectIsUpdatedAfterTheObjectItFollows) {
    // The follower is listed first; its record names the leader.
    const int kinds[] = {13, 38, 43, 45};
    for (const int kind : kinds) {
        PassWorld w;
        GameObject& follower = w.Moving();
        GameObject& leader = w.Moving();
        const void* payload = nullptr;
        if (kind == 13)
            payload = &w.steps.Give<C::AttachmentInfo>(follower, 13);
        else if (kind == 45)
            payload = &w.steps.Give<C::KeyedCurve>(follower, 45);
        else
            payload = &w.steps.Give<C::HandleBinding>(follower, kind);
        w.steps.targets[payload] = &leader;
        w.Run();
        EXPECT_EQ(w.Updated(), (Objects{&leader, &follower})) << kind;
    }
}

// The dependency runs the other way here: bound is listed first and has no record that names
// owner, yet owner's record makes it wait.
TEST(ObjectUpdatePassTest, BoundObjectsOfTransformElementsFollowTheirOwner) {
    PassWorld w;
    GameObject& bound = w.Moving();
    GameObject& owner = w.Moving();
    w.steps.links[&w.steps.Give<C::SwingSet>(owner, 34)] = {&bound};
    w.Run();
    EXPECT_EQ(w.Updated(), (Objects{&owner, &bound}));
}

TEST(ObjectUpdatePassTest, DependencyCycleAndSelfDependencyUpdateEachObjectOnce) {
    PassWorld w;
    GameObject& a = w.Moving();
    GameObject& b = w.Moving();
    GameObject& self = w.Moving();
    w.steps.targets[&w.steps.Give<C::AttachmentInfo>(a, 13)] = &b;
    w.steps.targets[&w.steps.Give<C::AttachmentInfo>(b, 13)] = &a;
    // self finds itself already in progress when its own dependency is looked at, so it runs once
    // in its listed place.
    w.steps.targets[&w.steps.Give<C::AttachmentInfo>(self, 13)] = &self;
    w.Run();
    // Updating a runs b first; b finds a in progress and does not wait for it.
    EXPECT_EQ(w.Updated(), (Objects{&b, &a, &self}));
}

TEST(ObjectUpdatePassTest, GroupMembersAreAdmittedAndOrderedAroundTheirLeader) {
    PassWorld w;
    GameObject& leader = w.Moving();
    GameObject& outsider = w.Moving();
    GameObject& first = w.Moving(false);
    GameObject& second = w.Moving(false);
    // second follows outsider, so outsider must run before second. The leader waits for it as
    // well, although outsider is listed after the leader.
    second.follow.token = Engine::World::Objects::TokenOf(&outsider);
    w.steps.links[&w.steps.Give<C::ObjectGroup>(leader, 14)] = {&first, &second};
    w.Run();
    // The first member and what a later member follows come before the leader; later members after it.
    EXPECT_EQ(w.Updated(), (Objects{&first, &outsider, &leader, &second}));
}

TEST(ObjectUpdatePassTest, TetherAndThreeLinkObjectsAreAdmittedBeforeTheirOwner) {
    PassWorld w;
    GameObject& tethered = w.Moving();
    GameObject& anchor = w.Moving(false);
    w.steps.links[&w.steps.Give<C::Tether>(tethered, 18)] = {&anchor};
    GameObject& reaching = w.Moving();
    GameObject& root = w.Moving(false);
    GameObject& middle = w.Moving(false);
    // reaching is among its own links. That must neither make it wait for itself nor update it
    // twice; the two unlisted links run before it.
    w.steps.links[&w.steps.Give<C::ThreeLinkController>(reaching, 25)] = {&root, &middle, &reaching};
    w.Run();
    EXPECT_EQ(w.Updated(), (Objects{&anchor, &tethered, &root, &middle, &reaching}));
}

TEST(ObjectUpdatePassTest, ObjectThatFollowsAMovedPointWaitsForTheTether) {
    // The follower comes first and follows a point the tether moves; when the follower is itself one of
    // the tether's points, it gets no dependency on the tether.
    for (const bool followerIsPoint : {false, true}) {
        PassWorld w;
        GameObject& follower = w.Moving();
        GameObject& tether = w.Moving();
        GameObject& point = w.Moving();
        follower.follow.token = Engine::World::Objects::TokenOf(&point);
        auto& payload = w.steps.Give<C::Tether>(tether, 18);
        // Unlike links, points does not make the tether wait: with one point the tether runs
        // before it.
        w.steps.points[&payload] = {&point};
        if (followerIsPoint)
            w.steps.points[&payload].push_back(&follower);
        w.Run();
        // follower is visited first. When it is not a point, it runs the tether, then point, then
        // itself. As a point it runs just point before itself, and the tether keeps its later
        // place in the list.
        const Objects expected =
            followerIsPoint ? Objects{&point, &follower, &tether} : Objects{&tether, &point, &follower};
        EXPECT_EQ(w.Updated(), expected) << followerIsPoint;
    }
}

TEST(ObjectUpdatePassTest, DerivedDependenciesComeInProviderOrderOnceEach) {
    std::pmr::monotonic_buffer_resource memory;
    Engine::World::ObjectUpdatePass::ProviderIndex providers(&memory);
    // Tokens of the points that each provider moves. Providers are numbered 0 to 3 in the order
    // they are added and belong to entries 4, 2, 6 and 3.
    const std::uint32_t p0[] = {7, 8}, p1[] = {9}, p2[] = {8, 0}, p3[] = {5, 9};
    Engine::World::ObjectUpdatePass::AddProvider(providers, 4, p0);
    Engine::World::ObjectUpdatePass::AddProvider(providers, 2, p1);
    Engine::World::ObjectUpdatePass::AddProvider(providers, 6, p2);
    Engine::World::ObjectUpdatePass::AddProvider(providers, 3, p3);
    // p2 contains a 0, which must not be indexed, or the 0 among the related tokens would match
    // provider 2.
    EXPECT_EQ(providers.positions.count(0), 0u);

    std::pmr::vector<std::uint64_t> dependencies(&memory);
    dependencies.push_back(1);
    // Token 9 matches providers 1 and 3, 8 matches 0 and 2, and 7 matches 0 again. With 2 and 3
    // excluded, providers 0 and 1 remain, so entries 4 and 2 are appended after the 1 already
    // there, in provider order and not in token order.
    const std::uint32_t related[] = {9, 0, 8, 8, 7};
    // Entry 6 is itself provider 2; its own token 5 excludes provider 3.
    Engine::World::ObjectUpdatePass::AddDerivedDependencies(providers, 6, 5, related, dependencies);
    EXPECT_EQ(std::vector<std::uint64_t>(dependencies.begin(), dependencies.end()),
              (std::vector<std::uint64_t>{1, 4, 2}));
}

TEST(ObjectUpdatePassTest, FirstGameUpdatesPartObjectsInPartOrderAfterTheirOwner) {
    for (const int game : {0, 1}) {
        PassWorld w(game);
        // laterPart is listed ahead of its owner, so the games differ: the first holds it back
        // until the owner and firstPart are done.
        GameObject& laterPart = w.Moving();
        GameObject& owner = w.Moving(true, Flags::Animated);
        GameObject& firstPart = w.Moving();
        firstPart.state.removed = 1; // reached only through its owner
        firstPart.worldTransform.matrix.SetTranslation({1, 2, 3});
        firstPart.worldTransform.flags.hasTranslation = 1;
        owner.animation.partList.parts = {&firstPart, &laterPart};
        owner.animation.partList.owner = &owner;
        owner.childTransforms.assign(2, Engine::World::TransformValue::Identity());

        w.Run();
        const Objects expected =
            game == 0 ? Objects{&owner, &firstPart, &laterPart} : Objects{&laterPart, &owner, &firstPart};
        EXPECT_EQ(w.Updated(), expected) << game;
        // The first game places each part on its owner's child transform; every game's sweep moves the parts.
        EXPECT_EQ(owner.childTransforms[0].matrix.m[3][1], game == 0 ? 2.0f : 0.0f) << game;
        EXPECT_EQ(firstPart.bytes.drawState, 255) << game;
        EXPECT_EQ(laterPart.bytes.drawState, 255) << game;
        // Drops the addresses of the parts before w and its objects are destroyed.
        owner.animation.partList = {};
    }
}

TEST(ObjectUpdatePassTest, HiddenOwnerAdmitsItsPartsOnceANodeShowsIt) {
    for (const bool shown : {false, true}) {
        PassWorld w;
        GameObject& owner = w.Moving(true, Flags::Animated);
        owner.state.hidden = 1;
        GameObject& part = w.Moving(false);
        // Unlisted and marked removed, so its owner is the one way to reach it.
        part.state.removed = 1;
        owner.animation.partList.parts = {&part};
        if (shown)
            w.Show(owner);
        w.Run();
        EXPECT_EQ(w.Updated(), shown ? (Objects{&owner, &part}) : Objects{}) << shown;
        owner.animation.partList = {};
    }
}

} // namespace
