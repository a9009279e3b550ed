// The mesh sweep natives: the cache filled from an object's broad-phase partners (forty objects at most,
// the mesh count kept in a byte), a sphere swept through the cached meshes in steps, and a cached object
// that went in the meantime.
#include "ai/natives/ObjectNativesFixture.h"

#include "collision/queries/MeshSweepCache.h"
#include "collision/shapes/CollisionSet.h"
#include "support/CollisionBuilders.h"
#include "support/VectorExpect.h"
#include "world/objects/ObjectDestruction.h"

#include <cstring>
#include <vector>

namespace {

namespace AI = Engine::AI;
namespace Collision = Engine::Collision;
using Engine::Math::Vec3;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::GiveParts;
using Karnwick::Testing::MeshBuilder;
using Karnwick::Testing::ShownObject;
using vur::ziz::GameObject;

class MeshSweepNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    void TearDown() override {
        Collision::SharedMeshSweepCache().Clear();
        ObjectNativesTest::TearDown();
    }
    // A listed, shown collision object at the position with `meshes` floor meshes from -5 to 5 at z = 0.
    GameObject& Floor(const Vec3& at, int meshes = 1, bool grid = false) {
        GameObject& o =
            world->Object(ShownObject).At(at.x, at.y, at.z).Box({-5, -5, -1}, {5, 5, 1}).State(0x2 | 0x40000).Get();
        std::vector<Collision::CollisionPart*> parts;
        for (int i = 0; i < meshes; ++i) {
            MeshBuilder mesh;
            mesh.Quad({-5, -5, 0}, {5, 5, 0}, 2);
            if (grid)
                mesh.Grid(2, 2);
            parts.push_back(&mesh.Build());
        }
        Collision::CollisionSet& set = GiveParts(o, {});
        set.parts = parts;
        set.partCount = static_cast<std::uint8_t>(parts.size());
        world->World().AddObject(&o, true);
        return o;
    }
    std::int32_t Cache(GameObject& owner) {
        Completes(Token(&owner) + "lib 18032", nullptr);
        return IntAt(0);
    }
    std::int32_t Count(const char* native) {
        Completes(std::string("lib ") + native, nullptr);
        return IntAt(0);
    }
    // Sweeps and returns whether it was blocked; the end goes to `end`.
    std::int32_t Sweep(const Vec3& start, float radius, const Vec3& path, Vec3& end) {
        std::memcpy(AI::LocalsArena + 256, &end, sizeof end);
        Vectors({start, path});
        Completes("local vec3 0\n " + Float(radius) + "local vec3 16\n local vec3 256\n lib 18033", nullptr);
        std::memcpy(&end, AI::LocalsArena + 256, sizeof end);
        return IntAt(0);
    }
};

TEST_F(MeshSweepNativesTest, TheCacheHoldsFortyObjectsAndCountsItsMeshesInAByte) {
    GameObject& owner = Plain();
    for (int i = 0; i < 41; ++i)
        owner.contacts.push_back(&Floor({20.0f * i, 0, 0}, 8));
    EXPECT_EQ(Cache(owner), 0) << "a forty-first object with meshes";
    EXPECT_EQ(Count("18034"), 40);
    EXPECT_EQ(Count("18035"), 64) << "320 meshes as a byte";

    owner.contacts.resize(3);
    owner.contacts[1]->state.hidden = 1;
    EXPECT_EQ(Cache(owner), 3);
    EXPECT_EQ(Count("18034"), 2) << "a hidden partner is left out";
    EXPECT_EQ(Count("18035"), 16);
}

TEST_F(MeshSweepNativesTest, ASphereStopsAtTheLastFreePlaceBeforeTheFloor) {
    GameObject& owner = Plain();
    GameObject& floor = Floor({0, 0, 0}, 1, true);
    Vec3 end{7, 7, 7};
    EXPECT_EQ(Sweep({0, 0, 5}, 0.5f, {0, 0, -10}, end), 0) << "an empty cache";
    ExpectNear(end, {0, 0, -5});

    owner.contacts = {&floor};
    ASSERT_EQ(Cache(owner), 1);
    struct Case {
        Vec3 start;
        Vec3 path;
        std::int32_t blocked;
        Vec3 end;
    };
    const Case cases[] = {
        {{1, 1, 2.1f}, {0, 0, -4}, 1, {1, 1, 0.6f}}, // steps of 0.75: 1.35 and 0.6 free, -0.15 touches
        {{1, 1, 0.3f}, {0, 0, -1}, 1, {1, 1, 0.3f}}, // the first step touches: the start comes back
        {{1, 1, 3}, {0, 0, 0.5f}, 0, {1, 1, 3.5f}},  // shorter than a step: its end only
        {{1, 1, 3}, {0, 0, 0}, 0, {9, 9, 9}},        // no path: end stays
    };
    for (const Case& c : cases) {
        end = {9, 9, 9};
        EXPECT_EQ(Sweep(c.start, 0.5f, c.path, end), c.blocked) << c.start.z;
        ExpectNear(end, c.end);
    }

    // A cached object that went is not swept against.
    world->World().RemoveObject(&floor);
    Engine::World::DestroyObject(&floor, 0);
    EXPECT_EQ(Sweep({1, 1, 2}, 0.5f, {0, 0, -4}, end), 0);
}

} // namespace
