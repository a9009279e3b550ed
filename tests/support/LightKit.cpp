/*
 * Puts lights, lit objects and floor contacts into a test world, and builds small indexed meshes.
 * Light writes a record, loads it and hangs it on an entered object; Point, Spot and Floor only
 * choose fields and go through it, so their lights are read back from loaded bytes too. Floor
 * joins a Visual to an ambient light, and StandOn ties an object to such a floor by a contact. The
 * meshes index positions and texture coordinates separately, so triangles can share a corner and
 * still differ in its coordinate.
 */
#include "support/LightKit.h"

#include "collision/contacts/Contact.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <stdexcept>

namespace Karnwick::Testing {

// The version is set to 10 whatever the caller's fields say. A record that does not load, or loads
// as another type, throws before an object is entered, so a failed call leaves no half-made light
// in the world.
vur::ziz::GameObject& LightKit::Light(const std::array<float, 3>& position, LightFields fields) {
    fields.version = 10;
    const std::vector<std::uint8_t> bytes = LightResource(fields, Engine::Core::CurrentGame());
    Engine::Resource::GraphicObject* record = Engine::Resource::BuildGraphicObject(bytes);
    if (!record || record->type != Engine::Resource::GraphicLight)
        throw std::runtime_error("LightKit: the light record did not load");
    vur::ziz::GameObject& object = world_.Object(0x10).At(position[0], position[1], position[2]).Enter();
    object.state.active = 1;
    object.resourceSlots.graphicTree = record;
    auto& list = world_.World().lightList;
    // Listed only when no entry points at the object yet, so the light is in the list once whether
    // or not entering the world has already put it there.
    if (std::none_of(list.begin(), list.end(), [&](const vur::ziz::ObjectEntry& e) { return e.object == &object; }))
        list.push_back({&object, object.flagWord});
    return object;
}

// extraFlags is or-ed onto the point form: LightGroup(2) is 0x02000000, which makes the flag word
// 0x02200200.
vur::ziz::GameObject& LightKit::Point(const std::array<float, 3>& position, std::uint32_t colour, float nearRange,
                                      float farRange, std::uint32_t extraFlags) {
    LightFields fields;
    fields.flags = PointLightFlags | extraFlags;
    fields.colour = colour;
    fields.nearRange = nearRange;
    fields.farRange = farRange;
    return Light(position, fields);
}

vur::ziz::GameObject& LightKit::Spot(const std::array<float, 3>& position, const std::array<float, 3>& axis,
                                     std::uint32_t colour, float farRange, float inner, float outer) {
    LightFields fields;
    fields.flags = SpotLightFlags;
    fields.colour = colour;
    fields.nearRange = 0.0f;
    fields.farRange = farRange;
    fields.parameters[0] = inner;
    fields.parameters[1] = outer;
    vur::ziz::GameObject& object = Light(position, fields);
    // The direction is not part of the record: it is written to the object's matrix after loading,
    // as given and without normalising, so pass a unit vector. The rotation flag is set with it,
    // as the matrix is changed directly here.
    object.worldTransform.matrix.SetAxis(1, {axis[0], axis[1], axis[2]});
    object.worldTransform.flags.hasRotation = 1;
    return object;
}

// The box reaches half to each side, so the default 0.5 gives a cube of side 1. A visual is made
// only if entering did not bring one, and its flags are replaced, not merged.
vur::ziz::GameObject& LightKit::Visual(const std::array<float, 3>& position, float half, std::uint32_t visualFlags) {
    vur::ziz::GameObject& object =
        world_.Object(0x4000).At(position[0], position[1], position[2]).Box({-half, -half, -half}, {half, half, half}).Enter();
    if (!object.visual)
        object.visual = Engine::World::Objects::NewObjectVisual();
    object.visual->visualFlags = visualFlags;
    return object;
}

// The ambient light is an object of its own at the floor's position. It goes through Light, so
// besides being the floor's first link it also stands in the world's light list.
vur::ziz::GameObject& LightKit::Floor(const std::array<float, 3>& position, std::uint32_t ambientColour) {
    vur::ziz::GameObject& floor = Visual(position, 5.0f);
    LightFields ambient;
    ambient.flags = 0x200205;
    ambient.colour = ambientColour;
    floor.visual->links.objects[0] = &Light(position, ambient);
    return floor;
}

void LightKit::StandOn(vur::ziz::GameObject& object, vur::ziz::GameObject& floor) {
    auto& contacts = world_.World().contacts;
    // Earlier contacts with this object as objectA go first, so a second call moves it to the new
    // floor instead of leaving it on two. Contacts that have it as objectB stay.
    std::erase_if(contacts, [&](const Engine::Collision::Contact& c) { return c.objectA == &object; });
    Engine::Collision::Contact contact;
    contact.objectA = &object;
    contact.objectB = &floor;
    contact.flags = Engine::Collision::ContactFlags::Floor;
    contacts.push_back(contact);
}

OwnedTangentMesh SquareMesh(bool mirrored) {
    OwnedTangentMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // Coordinates 0-3 follow the positions; 4-5 are the mirrored ones of vertices 2 and 3.
    mesh.uvs = {0, 0, 1, 0, 1, 1, 0, 1, -1, 1, 0, 1};
    mesh.positionIndices = {0, 1, 2, 0, 2, 3};
    mesh.textureIndices = {0, 1, 2, 0, 2, 3};
    // The second triangle's corners 0, 2 and 3 now read (0, 0), (-1, 1) and (0, 1), so u falls as
    // x rises. Positions do not change. Entry 5 equals entry 3 because that corner has u = 0, but
    // its index still differs.
    if (mirrored)
        mesh.textureIndices = {0, 1, 2, 0, 4, 5};
    return mesh;
}

// In the second triangle (0, 1, 0) has coordinate (1, 0) and (-1, 0, 0) has (1, -1). Solved for
// the position this is x = v and y = u + v, so a step in u alone moves along y.
OwnedTangentMesh RightAngleMesh() {
    OwnedTangentMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0};
    // First triangle: u along x. Second (0, 2, 3): u along y, a quarter turn.
    mesh.uvs = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, -1};
    mesh.positionIndices = {0, 1, 2, 0, 2, 3};
    mesh.textureIndices = {0, 1, 2, 3, 4, 5};
    return mesh;
}

// Each position gets three coordinates in a row, one per island, used or not; position p in island
// i is therefore texture index 3 * p + i. With 4 cells there are 25 positions and 75 coordinates.
// cells must be at least 1, as it divides, and at most 146, so that the indices fit 16 bits.
OwnedTangentMesh SeamedGridMesh(std::uint32_t cells) {
    OwnedTangentMesh mesh;
    const std::uint32_t side = cells + 1;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            mesh.positions.insert(mesh.positions.end(), {static_cast<float>(x), static_cast<float>(y), 0.0f});
            const float u = static_cast<float>(x) / cells;
            const float v = static_cast<float>(y) / cells;
            mesh.uvs.insert(mesh.uvs.end(), {u, v});             // left half: as placed
            mesh.uvs.insert(mesh.uvs.end(), {1.0f - u, v});      // right half: mirrored
            mesh.uvs.insert(mesh.uvs.end(), {u, v + 2.0f});      // top half: another island
        }
    const std::uint32_t half = cells / 2;
    for (std::uint32_t y = 0; y < cells; ++y)
        for (std::uint32_t x = 0; x < cells; ++x) {
            const std::uint32_t a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
            // The right half is tested first, so its upper part is island 1 as well and island 2
            // is only the upper left. With 4 cells, cell (3, 0) has a = 3 and texture index 10,
            // where u is 1 - 3/4 = 0.25.
            const std::uint32_t island = x >= half ? 1 : (y >= half ? 2 : 0);
            for (std::uint32_t p : {a, b, c, a, c, d}) {
                mesh.positionIndices.push_back(static_cast<std::uint16_t>(p));
                mesh.textureIndices.push_back(static_cast<std::uint16_t>(3 * p + island));
            }
        }
    return mesh;
}

} // namespace Karnwick::Testing
