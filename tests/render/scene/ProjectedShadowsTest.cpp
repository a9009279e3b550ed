// The first game's projected shadows: projectors with stable ids that outlive the frame, caster draws
// that ask for a redraw only when needed, receiver sets rebuilt for projectors whose casters were drawn,
// visual-keyed casters in the order of the frame's items, and the scratch dropped on a size change.
#include "render/scene/ProjectedShadows.h"

#include "render/Renderer.h"
#include "render/SceneFrame.h"
#include "resources/Handles.h"
#include "support/ByteWriter.h"
#include "support/ShadowKit.h"
#include "support/WorldBuilder.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>

namespace {

using namespace Engine::Render::Shadows;
using Engine::Math::Matrix4;
using Engine::Resource::MeshRecord;
using Karnwick::Testing::ShadowSquare;
using vur::ziz::GameObject;
namespace MI = Engine::World::ModelInstances;

// Valid only while the owner has a shadow modifier whose payload is a Controller, as Owner() sets
// up. After payload.reset() there is no controller behind the reference, so take it again for each
// use.
Engine::Render::ShadowControllers::Controller& ControllerOf(GameObject& owner) {
    return *static_cast<Engine::Render::ShadowControllers::Controller*>(owner.shadowModifier->payload.get());
}

// One first-game world with a receiving floor; the process-wide projected state is dropped, and the id
// counter put back, when the scene goes.
struct ProjectedScene {
    // The projected state belongs to the process, so projectors left by an earlier test would
    // otherwise be counted here. savedId has already been read when this body runs, as member
    // initialisers come first.
    ProjectedScene() { Engine::Render::ResetSceneScratch(); }
    ~ProjectedScene() {
        // The destructor body runs before the members go, so the scratch is dropped while the
        // world and its objects still exist.
        Engine::Render::ResetSceneScratch();
        ProjectedShadows().nextId = savedId;
    }

    // A positive radius gives the object a sphere bound, and the default of 0 gives it a box of 2
    // by 2 by 2 standing on z = 0.
    GameObject& Owner(float x, float radius = 0) {
        auto builder = world.Object().At(x, 0, 0);
        GameObject& owner = radius > 0 ? builder.Sphere({0, 0, 1}, radius).Get()
                                       : builder.Box({-1, -1, 0}, {1, 1, 2}).Get();
        Karnwick::Testing::AddShadowController(owner);
        return owner;
    }
    // A caster never receives here, and it is its own owner unless another is given. With no key,
    // identity or ref it takes the plain path.
    void Caster(GameObject& drawn, std::uint32_t visualKey = NoVisualKey, const MI::Identity* identity = nullptr,
                const GeometryRef* ref = nullptr, GameObject* owner = nullptr) {
        Offer(drawn, owner ? *owner : drawn, casterMesh, 0, false, true, visualKey, identity, ref);
    }
    void Receiver(GameObject& drawn, const MeshRecord& mesh, const GeometryRef* ref = nullptr) {
        Offer(drawn, drawn, mesh, ReceivesObjectShadows, true, false, NoVisualKey, nullptr, ref);
    }
    // The source holds the mesh by reference and is called later, during the build, so the mesh
    // must outlive Build(). With a ref an empty source is passed instead, so such an offer adds
    // nothing to sourceCalls.
    void Offer(GameObject& drawn, GameObject& owner, const MeshRecord& mesh, std::uint32_t drawFlags, bool receiverOn,
               bool shadowOn, std::uint32_t visualKey, const MI::Identity* identity, const GeometryRef* ref) {
        PositionSource source = [&mesh, this]() -> const std::vector<float>& {
            ++sourceCalls[&mesh];
            return mesh.positions;
        };
        CollectProjectedShadowMesh(drawn, owner, drawn.worldTransform, owner.worldTransform, Matrix4::Identity(), mesh,
                                   nullptr, ref ? PositionSource{} : source, ref, 4, drawFlags, receiverOn, shadowOn,
                                   visualKey, identity);
    }
    // The result is a reference to the one part inside the frame, so a reference kept from an
    // earlier Build() shows the newest result.
    ObjectShadowPart& Build() {
        BuildProjectedShadows(frame.objectShadows, frame);
        return frame.objectShadows;
    }

    // Members are initialised in the order they are declared: floor needs world and floorVisual
    // needs floor, so keep this order.
    std::uint64_t savedId = ProjectedShadows().nextId;
    Karnwick::Testing::WorldBuilder world{0};
    GameObject* floor = &world.Object().At(0, 0, 0).Box({-5, -5, -1}, {5, 5, 0}).Get();
    Karnwick::Testing::ReceiverVisual floorVisual{*floor};
    MeshRecord casterMesh = ShadowSquare(1);
    MeshRecord floorMesh = ShadowSquare(0);
    Engine::Render::SceneFrame frame;
    // Counts the reads of each mesh's positions, keyed by the address of the record, so the two
    // squares are counted apart.
    std::map<const MeshRecord*, int> sourceCalls;
};

TEST(ProjectedShadows, AProjectorCastsOntoTheFloorAndAsksForRedrawsOnlyWhenTold) {
    ProjectedScene s;
    GameObject& owner = s.Owner(0);
    ControllerOf(owner).shadowParameter = 0x00336699;
    // The controller does not ask for a redraw, yet the first draw below carries redraw 1, because
    // a new projector has no picture to keep.
    ControllerOf(owner).flag = 0;
    BeginProjectedShadowFrame(128);
    s.Caster(owner);
    s.Receiver(*s.floor, s.floorMesh);
    // The projector is made when its caster is offered, before any build, so its id can be read
    // already.
    ASSERT_EQ(ProjectedShadows().projectors.size(), 1u);
    const std::uint64_t id = ProjectedShadows().projectors[0].id;
    EXPECT_NE(id, 0u) << "id 0 reads as no key";
    const ObjectShadowPart& part = s.Build();

    EXPECT_EQ(part.size, 128u);
    EXPECT_EQ(part.projectorIds, std::vector<std::uint64_t>{id});
    ASSERT_EQ(part.casterDraws.size(), 1u);
    const ProjectedCasterDraw& draw = part.casterDraws[0];
    // The square is two triangles, hence 6 indices from 0. All four values are widened to 64 bits
    // so that one array compare covers them.
    EXPECT_EQ((std::array<std::uint64_t, 4>{draw.projectorId, draw.redraw, draw.piece.firstIndex, draw.piece.indexCount}),
              (std::array<std::uint64_t, 4>{id, 1, 0, 6}));
    // The lowest byte of the parameter is the first colour channel: 0x00336699 gives 0x99, 0x66,
    // 0x33.
    EXPECT_EQ((std::array{draw.piece.color[0], draw.piece.color[1], draw.piece.color[2]}),
              (std::array{0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f}));
    // The expected matrices come from the same projection function with the frame's size of 128,
    // so the test checks how the part uses them and not the projection itself.
    const Projection p = ComputeProjection(owner, owner.worldTransform.matrix, owner.worldTransform.flags,
                                           Technique::Projected, 128, std::array{0.0f, 0.0f, 0.0f}.data(), {});
    EXPECT_FLOAT_EQ(draw.piece.objectToClip[1][1], -p.casterMatrix[1][1]) << "second column negated";
    // A geometry of -1 means that the corners lie in the part's own positions and indices.
    EXPECT_EQ(draw.piece.geometry, -1);
    ASSERT_EQ(part.receiverSets.size(), 1u);
    ASSERT_EQ(part.receiverSets[0].pieces.size(), 1u);
    const ProjectedPiece& floorPiece = part.receiverSets[0].pieces[0];
    // Caster and receiver share one index buffer: the caster takes indices 0 to 5, so the floor
    // begins at 6.
    EXPECT_EQ((std::array{floorPiece.firstIndex, floorPiece.indexCount}), (std::array<std::uint32_t, 2>{6, 6}));
    // The caster's four corners take positions 0 to 3, so the floor's first index is 4, and both
    // squares together make 8 positions.
    EXPECT_EQ(part.indices[6], 4u) << "receiver indices follow the caster's corners";
    EXPECT_EQ(part.positions.size(), 8u);
    EXPECT_FLOAT_EQ(floorPiece.objectToShadow[3][0], p.textureMatrix[3][0]) << "floor at the origin";
    EXPECT_EQ((std::array{floorPiece.color[0], floorPiece.color[1]}), (std::array{0.0f, 0.0f}));

    // Next frame: the same projector; no redraw while the controller does not ask, one once it does.
    struct Frame {
        // A redraw takes all three conditions: the flag set, the owner drawn and its collision not
        // disabled. Each of the first three rows breaks one of them, and the last meets them all.
        std::uint8_t flag, drawn, disabled, redraw;
    } frames[] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 0, 1}};
    for (const Frame& f : frames) {
        ControllerOf(owner).flag = f.flag;
        owner.state.drawn = f.drawn;
        owner.collisionBytes.disabled = f.disabled;
        BeginProjectedShadowFrame(128);
        s.Caster(owner);
        s.Caster(owner); // a second mesh of the same owner: one projector, the first draw carries the redraw
        s.Receiver(*s.floor, s.floorMesh);
        const ObjectShadowPart& again = s.Build();
        ASSERT_EQ(again.casterDraws.size(), 2u);
        EXPECT_EQ(again.projectorIds, std::vector<std::uint64_t>{id});
        EXPECT_EQ((std::array{again.casterDraws[0].redraw, again.casterDraws[1].redraw}),
                  (std::array<std::uint8_t, 2>{f.redraw, 0})) << (&f - frames);
        // The receiver set depends on a caster having been drawn, not on the redraw flag, so it is
        // there in the rows without a redraw too.
        EXPECT_EQ(again.receiverSets.size(), 1u);
    }
    owner.collisionBytes.disabled = 0;
    // One read in the first frame and one in each of the four loop frames make 5, although the
    // loop offers two casters per frame.
    EXPECT_EQ(s.sourceCalls[&s.floorMesh], 5) << "once per frame however many casters";
}

TEST(ProjectedShadows, IdsRunFromOneAndASizeChangeStartsAfresh) {
    EXPECT_EQ(ProjectedShadowState{}.nextId, 1u) << "id 0 reads as no key";
    ProjectedScene s;
    GameObject& owner = s.Owner(0);
    BeginProjectedShadowFrame(128);
    s.Caster(owner);
    const std::uint64_t first = ProjectedShadows().projectors.at(0).id;
    // Owner() makes no projector, so the first caster takes exactly the value the counter had when
    // the scene was made.
    EXPECT_EQ(first, s.savedId);
    s.Build();

    BeginProjectedShadowFrame(256);
    EXPECT_TRUE(ProjectedShadows().projectors.empty()) << "a size change drops every projector";
    s.Caster(owner);
    // The projector list is emptied but the counter is not set back, so an id from before the size
    // change cannot be mistaken for a new projector's.
    EXPECT_EQ(ProjectedShadows().projectors.at(0).id, first + 1) << "the counter runs on";
    EXPECT_EQ(s.Build().size, 256u);

    // Size 0 turns the shadows off: the offers that follow are ignored, and the build must also
    // clear the ids and draws that the 256 frame left in the part.
    BeginProjectedShadowFrame(0);
    s.Caster(owner);
    s.Receiver(*s.floor, s.floorMesh);
    EXPECT_TRUE(ProjectedShadows().casters.empty() && ProjectedShadows().receivers.empty()) << "off: nothing collected";
    const ObjectShadowPart& off = s.Build();
    EXPECT_EQ(off.size, 0u);
    EXPECT_TRUE(off.projectorIds.empty() && off.casterDraws.empty());

    BeginProjectedShadowFrame(128);
    s.Caster(owner);
    // The reset comes in the middle of a frame, with a caster collected but not built, so the
    // pending casters must go as well as the projectors.
    Engine::Render::ResetSceneScratch();
    EXPECT_EQ(ProjectedShadows().sizeKey, 0u);
    EXPECT_TRUE(ProjectedShadows().projectors.empty() && ProjectedShadows().casters.empty());

    BeginProjectedShadowFrame(128);
    s.Caster(owner);
    Engine::Render::FillSceneFrame(s.frame); // a frame of no world drops the projectors too
    EXPECT_EQ(ProjectedShadows().sizeKey, 0u);
    EXPECT_TRUE(ProjectedShadows().projectors.empty());
}

TEST(ProjectedShadows, ProjectorsFollowOwnersControllersAndModelInstances) {
    ProjectedScene s;
    GameObject& model = s.Owner(0);
    // The radius is just above the limit of 10, so this owner gets no projector although it has a
    // controller.
    GameObject& big = s.Owner(3, 10.01f);
    GameObject& gone = s.Owner(-3);
    GameObject& dropped = s.Owner(5);
    // Both instances show the same model object through slot 1, so only the identity can tell
    // their projectors apart.
    auto state = std::make_shared<MI::State>();
    state->models[1] = Engine::Resource::References::AcquireByObject(&model);
    state->instances.resize(2);
    for (MI::Entry& e : state->instances)
        e.enabled = 1, e.modelSlot = 1;
    const MI::Identity first{state, 0, 1};
    const MI::Identity second{state, 1, 1};
    // Instance 1 stands in slot 1, so an identity that names slot 2 does not match its entry and
    // gives neither a projector nor a caster.
    const MI::Identity wrongSlot{state, 1, 2};

    BeginProjectedShadowFrame(128);
    s.Caster(model, NoVisualKey, &first);
    s.Caster(model, NoVisualKey, &second);
    s.Caster(model, NoVisualKey, &first); // the same instance drawn twice
    s.Caster(model, NoVisualKey, &wrongSlot);
    s.Caster(big);
    s.Caster(gone);
    s.Caster(dropped);
    ASSERT_EQ(ProjectedShadows().projectors.size(), 4u) << "two instances, two plain owners; radius above 10: none";
    // Projectors stand in the order their first casters were offered, so index 1 is the second
    // instance.
    const std::uint64_t secondId = ProjectedShadows().projectors[1].id;
    // The repeated first instance adds a caster but no projector: three instance draws and two
    // plain owners make 5, while wrongSlot and big add none.
    EXPECT_EQ(ProjectedShadows().casters.size(), 5u);
    EXPECT_EQ(s.Build().casterDraws.size(), 5u);

    // Three of the four projectors lose their ground in different ways: the instance is disabled,
    // the owner is unregistered, or the controller payload is gone.
    state->instances[0].enabled = 0; // the first instance no longer shows
    Engine::World::Objects::Unregister(&gone);
    dropped.shadowModifier->payload.reset(); // its controller parameters are gone
    // The start of the frame drops dead projectors, before any caster is offered.
    BeginProjectedShadowFrame(128);
    ASSERT_EQ(ProjectedShadows().projectors.size(), 1u);
    EXPECT_EQ(ProjectedShadows().projectors[0].id, secondId) << "the survivor keeps its id";
    // No caster was offered in this frame, yet the id is still listed: the list follows the living
    // projectors, not the draws.
    EXPECT_EQ(s.Build().projectorIds, std::vector<std::uint64_t>{secondId});

    // The identities refer to the state weakly, so this drops its last strong reference and the
    // surviving instance projector goes too.
    state.reset();
    BeginProjectedShadowFrame(128);
    EXPECT_TRUE(ProjectedShadows().projectors.empty()) << "the instance list is gone";
}

TEST(ProjectedShadows, VisualKeyedCastersFollowTheItemsAndTheirReceiversComeOneFrameLate) {
    ProjectedScene s;
    GameObject& a = s.Owner(-2);
    GameObject& b = s.Owner(2);
    GameObject& c = s.Owner(0);
    // Sequence 9 appears twice, which must not draw its caster twice: b is drawn at the first
    // match only.
    s.frame.items.resize(3);
    s.frame.items[0].sequence = 9;
    s.frame.items[1].sequence = 4;
    s.frame.items[2].sequence = 9;

    BeginProjectedShadowFrame(128);
    s.Caster(c, 77); // no item carries it: last
    s.Caster(a, 4);
    s.Caster(b, 9);
    s.Receiver(*s.floor, s.floorMesh);
    const ObjectShadowPart& part = s.Build();
    // The casters were offered as c, a, b, so ps[0] is c, ps[1] is a and ps[2] is b. The items run
    // 9, 4, 9, which gives b, a and then the unmatched c.
    const auto& ps = ProjectedShadows().projectors;
    ASSERT_EQ(ps.size(), 3u);
    ASSERT_EQ(part.orderedCasterDraws.size(), 3u);
    // Keyed casters go to the ordered list alone, so a backend that reads only casterDraws would
    // miss them.
    EXPECT_TRUE(part.casterDraws.empty());
    EXPECT_EQ((std::array{part.orderedCasterDraws[0].projectorId, part.orderedCasterDraws[1].projectorId,
                          part.orderedCasterDraws[2].projectorId}),
              (std::array{ps[2].id, ps[1].id, ps[0].id}));
    EXPECT_TRUE(part.receiverSets.empty()) << "marked after the receivers were built";
    // No projector was marked when the receivers were built, so the floor's positions were not
    // even read.
    EXPECT_EQ(s.sourceCalls[&s.floorMesh], 0);

    // No caster is offered in this frame. The receiver sets come from the marks the previous
    // frame's keyed draws left, and building uses those marks up, so the third frame has none.
    BeginProjectedShadowFrame(128);
    s.Receiver(*s.floor, s.floorMesh);
    const ObjectShadowPart& next = s.Build();
    EXPECT_EQ(next.receiverSets.size(), 3u) << "one frame late, each projector's own set";
    EXPECT_EQ(s.sourceCalls[&s.floorMesh], 1) << "built once for three projectors";
    BeginProjectedShadowFrame(128);
    s.Receiver(*s.floor, s.floorMesh);
    EXPECT_TRUE(s.Build().receiverSets.empty()) << "nothing drawn: nothing stale";
}

TEST(ProjectedShadows, SharedGeometryGivesOnePiecePerGroupRange) {
    ProjectedScene s;
    GameObject& owner = s.Owner(0);
    GameObject& wall = s.world.Object().At(1, 0, 0).Box({-1, -1, -1}, {1, 1, 0}).Get();
    // The visual of this wall has no receiving group. Both wall offers below carry the receiving
    // draw flag, so the groups alone must keep the wall out.
    Karnwick::Testing::ReceiverVisual plain{wall, false};
    const GeometryRef casterRef{3, 7};
    const GeometryRef floorRef{4, 0xFFFFFFFFu};
    BeginProjectedShadowFrame(256);
    s.Caster(owner, NoVisualKey, nullptr, &casterRef);
    s.Receiver(*s.floor, s.floorMesh, &floorRef);
    s.Receiver(wall, s.floorMesh, &floorRef); // no group receives: nothing
    s.Receiver(wall, s.floorMesh);            // nor on the processor path
    const ObjectShadowPart& part = s.Build();
    ASSERT_EQ(part.casterDraws.size(), 1u);
    const ProjectedPiece& c = part.casterDraws[0].piece;
    // The geometry number and first bone come straight from the ref, and the index range counts
    // within that geometry.
    EXPECT_EQ((std::array<std::int64_t, 4>{c.geometry, c.firstSkinBone, c.firstIndex, c.indexCount}),
              (std::array<std::int64_t, 4>{3, 7, 0, 6}));
    ASSERT_EQ(part.receiverSets.size(), 1u);
    ASSERT_EQ(part.receiverSets[0].pieces.size(), 1u);
    EXPECT_EQ(part.receiverSets[0].pieces[0].geometry, 4);
    // Pieces with a ref point at geometry held elsewhere, so no corners or indices are copied into
    // the part.
    EXPECT_TRUE(part.positions.empty() && part.indices.empty());
}

TEST(ProjectedShadows, TheDrawRecordsDumpAsTheBackendReadsThem) {
    ProjectedScene s;
    GameObject& owner = s.Owner(0);
    // The low byte 0xFF becomes a first channel of 1.0. The top byte 0xAA must not show up in the
    // record's colour.
    ControllerOf(owner).shadowParameter = 0xAA0000FFu;
    const GeometryRef casterRef{3, 7};
    const GeometryRef floorRef{4, 0xFFFFFFFFu};
    BeginProjectedShadowFrame(128);
    // Offer is called directly because Caster() passes draw flags of 0.
    s.Offer(owner, owner, s.casterMesh, (1u << 24) | (1u << 13), false, true, NoVisualKey, nullptr, &casterRef);
    s.Receiver(*s.floor, s.floorMesh, &floorRef);
    const ObjectShadowPart& part = s.Build();
    ASSERT_EQ(part.casterDraws.size(), 1u);
    ASSERT_EQ(part.receiverSets.size(), 1u);
    const Projection p = ComputeProjection(owner, owner.worldTransform.matrix, owner.worldTransform.flags,
                                           Technique::Projected, 128, std::array{0.0f, 0.0f, 0.0f}.data(), {});
    const float zero[4][4] = {};
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    Karnwick::Testing::ByteWriter caster;
    // The id takes 8 bytes and the redraw flag 1, so 3 bytes of padding bring the piece to offset
    // 12.
    caster.U64(ProjectedShadows().projectors[0].id).U8(1).Fill(3);
    // The last argument negates the second column, as in the caster's objectToClip. The shadow
    // matrix that follows stays zero, since a caster does not read the shadow.
    Karnwick::Testing::WriteMatrixRows(caster, p.casterMatrix, true);
    Karnwick::Testing::WriteMatrixRows(caster, zero);
    // The order is geometry, first index, index count, first bone, four single bytes and three
    // colour floats. That ends at 12 + 160 = 172, and 4 bytes of padding make 176, a multiple of
    // the id's 8-byte alignment.
    caster.I32(3).U32(0).U32(6).U32(7).U8(1).U8(0).U8(1).U8(0).F32(1).F32(0).F32(0).Fill(4);
    EXPECT_EQ(Karnwick::Testing::RecordBytes(part.casterDraws[0]), caster.Take());

    Karnwick::Testing::ByteWriter receiver;
    Karnwick::Testing::WriteMatrixRows(receiver, identity);
    Karnwick::Testing::WriteMatrixRows(receiver, p.textureMatrix);
    // A receiver piece stands alone without an id, so it needs no padding at its end. The bone
    // value 0xFFFFFFFF passes through unchanged.
    receiver.I32(4).U32(0).U32(6).U32(0xFFFFFFFFu).Fill(4).F32(0).F32(0).F32(0);
    ASSERT_EQ(part.receiverSets[0].pieces.size(), 1u);
    EXPECT_EQ(Karnwick::Testing::RecordBytes(part.receiverSets[0].pieces[0]), receiver.Take());
}

TEST(ProjectedShadows, MovingAnOptionalIdentity) {
    auto state = std::make_shared<MI::State>();
    // All four pairs of full and empty are run, since moving between optionals assigns,
    // constructs, clears or does nothing, depending on the pair.
    struct Case {
        bool target, source;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        std::optional<MI::Identity> target, source;
        // The old target has another state, index 8 and slot 3, so any value left over from it
        // would show in the checks below.
        if (c.target)
            target = MI::Identity{std::make_shared<MI::State>(), 8, 3};
        if (c.source)
            source = MI::Identity{state, 2, 1};
        Engine::Render::MoveOptionalInstanceIdentity(target, source);
        ASSERT_EQ(target.has_value(), c.source) << (&c - cases);
        if (!c.source)
            continue;
        EXPECT_EQ(target->state.lock(), state);
        EXPECT_EQ((std::array<std::int64_t, 2>{static_cast<std::int64_t>(target->index), target->modelSlot}),
                  (std::array<std::int64_t, 2>{2, 1}));
        // The source optional still holds a value after the move, and only the reference inside it
        // is empty.
        EXPECT_TRUE(source->state.expired() || source->state.lock() == nullptr) << "the reference moved";
    }
    // The identities hold the state weakly, so the local pointer is its only owner after every
    // case.
    EXPECT_EQ(state.use_count(), 1);
}

} // namespace
