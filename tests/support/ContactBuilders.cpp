/*
 * Builds the objects and contact records that the collision step works on. Each body gets its
 * shapes before it enters the world, and its volume is derived from the part's bounds or the
 * sphere's radius. The remaining helpers adjust a finished object's previous transform, motion or
 * neighbour list, or append to the world's own contact list, which is separate from an object's
 * contacts member.
 */
#include "support/ContactBuilders.h"

#include "collision/shapes/ShapeSet.h"
#include "support/CollisionBuilders.h"
#include "world/objects/DynamicsState.h"

#include <algorithm>

namespace Karnwick::Testing {

namespace {

// The bounds of a part in its object's frame.
void PartBounds(const CollisionPart& part, Vec3& min, Vec3& max) {
    // A mesh without vertices has no front element to start from, so it falls through to the
    // parameters.
    if (part.kind == Engine::Collision::PartKind::Mesh && !part.vertices.empty()) {
        min = max = part.vertices.front();
        for (const Vec3& v : part.vertices) {
            min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
            max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
        }
        return;
    }
    const float* p = part.parameters;
    if (part.kind == Engine::Collision::PartKind::Box) {
        max = {p[0], p[1], p[2]};
        min = {p[3], p[4], p[5]};
        return;
    }
    // Parameters 0 to 2 are the centre and 3 the radius; a cylinder has its half height in 4,
    // while other kinds reach one radius up and down. A sphere at (0, 0, 1) of radius 0.5 spans z
    // from 0.5 to 1.5.
    const float half = part.kind == Engine::Collision::PartKind::Cylinder ? p[4] : p[3];
    min = {p[0] - p[3], p[1] - p[3], p[2] - half};
    max = {p[0] + p[3], p[1] + p[3], p[2] + half};
}

} // namespace

vur::ziz::GameObject& StaticCollider(WorldBuilder& world, CollisionPart& part, const Vec3& position) {
    Vec3 min;
    Vec3 max;
    PartBounds(part, min, max);
    // A little thickness, so that flat meshes have a volume the broad phase can overlap.
    ObjectBuilder builder =
        world.Object(ShownObject)
            .At(position.x, position.y, position.z)
            .Box({min.x - 0.1f, min.y - 0.1f, min.z - 0.1f}, {max.x + 0.1f, max.y + 0.1f, max.z + 0.1f})
            .State(0x2 | 0x40000);
    GiveParts(builder.Get(), {&part});
    builder.Enter();
    world.World().EnsureInBroadphase(&builder.Get());
    return builder.Get();
}

vur::ziz::GameObject& DynamicBody(WorldBuilder& world, const Vec3& position, float radius) {
    ObjectBuilder builder = world.Object(ShownObject | 0x4 | 0x200)
                                .At(position.x, position.y, position.z)
                                .Box({-radius, -radius, -radius}, {radius, radius, radius})
                                .State(CollidingState);
    vur::ziz::GameObject& body = builder.Get();
    GiveShapes(body, {SphereShape({0, 0, 0}, radius, 0x01)});
    // Equal transforms mean no motion since the last step. GiveShapes has to run first, as this
    // line goes through the shape set.
    body.shapeSet->previousTransform = body.worldTransform;
    builder.Enter();
    return body;
}

void MovedFrom(vur::ziz::GameObject& object, const Vec3& from) {
    // Copying the whole transform keeps the rotation the same, so only the translation differs
    // between the two. The flag is set because an object at the origin may have been classified as
    // having none.
    object.shapeSet->previousTransform = object.worldTransform;
    object.shapeSet->previousTransform.matrix.SetTranslation(from);
    object.shapeSet->previousTransform.flags.hasTranslation = 1;
}

vur::ziz::GameObject& SweptBody(WorldBuilder& world, const Vec3& position, float radius,
                                const Vec3& direction, float length) {
    vur::ziz::GameObject& body = DynamicBody(world, position, radius);
    body.dynamics->recordFlags |= Engine::World::Dynamics::Flags::Swept;
    body.dynamics->motionDirection = direction;
    body.dynamics->motionLength = length;
    return body;
}

// Replaces the list in one direction only: the neighbours' own lists do not gain this object.
void Neighbours(vur::ziz::GameObject& object, std::initializer_list<vur::ziz::GameObject*> neighbours) {
    object.contacts.assign(neighbours.begin(), neighbours.end());
}

// The floor gives 2 x 70 x 70 = 9,800 triangles and the walls 4 x 50 = 200. Each wall runs so that
// the inside lies on its right seen from above; swapping its end points would turn it outwards.
CollisionPart& WalledArena(float half) {
    return MeshBuilder()
        .Quad({-half, -half, 0}, {half, half, 0}, 70)
        .Wall({half, -half, 0}, {-half, -half, 0}, 0, 4, 5)
        .Wall({-half, half, 0}, {half, half, 0}, 0, 4, 5)
        .Wall({-half, -half, 0}, {-half, half, 0}, 0, 4, 5)
        .Wall({half, half, 0}, {half, -half, 0}, 0, 4, 5)
        .Grid(16, 16)
        .Build();
}

Engine::Collision::Contact& AddContact(vur::ziz::WorldContainer& world, vur::ziz::GameObject* a,
                                       vur::ziz::GameObject* b, std::uint32_t flags, const Vec3& normal,
                                       const Vec3& point, Engine::Collision::SurfaceRecord* surface) {
    Engine::Collision::Contact contact;
    contact.objectA = a;
    contact.objectB = b;
    contact.flags = flags;
    contact.normal = normal;
    contact.point = point;
    contact.surface = surface;
    world.contacts.push_back(contact);
    // The reference holds only until the next contact is appended, which may move the records.
    return world.contacts.back();
}

} // namespace Karnwick::Testing
