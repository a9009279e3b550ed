/*
 * Sets up and tears down the global world state that tests run against. WorldBuilder clears the
 * registries and lists, sets the game index, and makes one container that serves as both super
 * world and current world. Its Object method allocates a game object and wraps it in an
 * ObjectBuilder, whose chained setters write straight into that object until Enter adds it to the
 * world. Since this state is global, two builders must not be alive at once: the second would
 * clear the first one's world.
 */
#include "support/WorldBuilder.h"

#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "fx/particles/DefinitionCopies.h"
#include "render/MaterialAnimation.h"
#include "render/nodes/media/MediaManager.h"
#include "resources/GraphicObjects.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/ObjectRegistry.h"
#include "world/spatial/CollisionRecords.h"
#include "world/view/Portals.h"

#include <bit>

namespace Karnwick::Testing {

void ResetWorldState() {
    Engine::World::ClearPortalRecords();
    Engine::World::Objects::ClearRegistry();
    Engine::World::Containers::ClearRegistry();
    // A fresh session drops the super and current world pointers, which would otherwise still name
    // containers from the registry just cleared.
    Engine::World::Session() = Engine::World::SessionState{};
    // The scripts' media records belong to the session's objects.
    Engine::AI::Media::ResetMedia(nullptr);
    Engine::Resource::GraphicObjects() = Engine::Resource::GraphicObjectLists{};
    Engine::FX::Particles::OwnedGraphics().clear();
    Engine::Render::MaterialAnimation::Entries().clear();
    Engine::World::TriangleSetLists::All().clear();
    Engine::World::TriangleSets::All().clear();
    Engine::World::TriangleSources::All().clear();
    Engine::Collision::ShapeSets::All().clear();
    Engine::Collision::ShapeSetResources::All().clear();
    Engine::Collision::SurfaceTables::All().clear();
}

ObjectBuilder& ObjectBuilder::At(float x, float y, float z) {
    object_.worldTransform.matrix.SetTranslation({x, y, z});
    return *this;
}

ObjectBuilder& ObjectBuilder::Box(const std::array<float, 3>& min, const std::array<float, 3>& max) {
    for (int i = 0; i < 3; ++i) {
        // Entries 0 to 2 hold the minimum and 3 to 5 the maximum, in both the working and the
        // loaded bounds.
        object_.bounds.working[i] = object_.bounds.loaded[i] = min[i];
        object_.bounds.working[3 + i] = object_.bounds.loaded[3 + i] = max[i];
    }
    return *this;
}

ObjectBuilder& ObjectBuilder::Sphere(const std::array<float, 3>& centre, float radius) {
    for (int i = 0; i < 3; ++i)
        object_.bounds.working[i] = centre[i];
    // A sphere reuses the box's six floats: centre, radius, a zero, and a marker in the last
    // entry. The marker's bits form a NaN, which no real box maximum would be, and it has to be
    // compared as bits because a NaN is unequal even to itself. The loaded bounds are left alone.
    object_.bounds.working[3] = radius;
    object_.bounds.working[4] = 0.0f;
    object_.bounds.working[5] = std::bit_cast<float>(0xFFFFFFFFu);
    return *this;
}

ObjectBuilder& ObjectBuilder::Cylinder(const std::array<float, 3>& centre, float radius, float halfHeight) {
    for (int i = 0; i < 3; ++i)
        object_.bounds.working[i] = centre[i];
    object_.bounds.working[3] = radius;
    // Same layout as the sphere, with the half height in entry 4 and a marker that differs in its
    // lowest bit.
    object_.bounds.working[4] = halfHeight;
    object_.bounds.working[5] = std::bit_cast<float>(0xFFFFFFFEu);
    return *this;
}

ObjectBuilder& ObjectBuilder::Scale(float x, float y, float z) {
    Engine::Math::Transform::SetScale(object_.worldTransform.matrix, object_.worldTransform.flags, {x, y, z});
    return *this;
}

ObjectBuilder& ObjectBuilder::Rotation(const std::array<std::array<float, 3>, 3>& rows) {
    for (int r = 0; r < 3; ++r)
        object_.worldTransform.matrix.SetAxis(r, {rows[r][0], rows[r][1], rows[r][2]});
    // SetAxis is called on the matrix alone, so the flag kept beside it is raised here.
    object_.worldTransform.flags.hasRotation = 1;
    return *this;
}

ObjectBuilder& ObjectBuilder::State(std::uint32_t value) {
    object_.LoadStateFlags(value);
    return *this;
}

ObjectBuilder& ObjectBuilder::Parent(vur::ziz::GameObject& parent) {
    // Only the child is changed: the parent gets no link back from here, and it must outlive the
    // child's use of these pointers.
    object_.flagWord |= vur::ziz::ObjectFlags::Attached;
    object_.hierarchyFlag = 1;
    object_.parent = &parent;
    object_.attachParent = &parent;
    return *this;
}

ObjectBuilder& ObjectBuilder::Priority(std::uint8_t priority) {
    object_.behaviour.priority = priority;
    return *this;
}

ObjectBuilder& ObjectBuilder::Enter() {
    // Called last in a chain, so that the object is added with its final position, volume and
    // state.
    world_.AddObject(&object_, true);
    return *this;
}

// The old game index is saved before the body overwrites it, so the destructor can put it back.
WorldBuilder::WorldBuilder(int game) : savedGame_(Engine::Core::App().gameIndex) {
    ResetWorldState();
    Engine::Core::App().gameIndex = game;
    world_ = Engine::World::Containers::Allocate();
    // The reset and the name come before the session and its slot are given the container.
    world_->Reset(4000, true);
    world_->SetName("SuperWorld 0");
    Engine::World::SessionState& session = Engine::World::Session();
    session.superWorld = world_;
    session.currentWorld = world_;
    Engine::World::RegisterSessionSlot(world_);
}

WorldBuilder::~WorldBuilder() {
    ResetWorldState();
    // ResetWorldState does not go through the typed-record lists, so the records made by
    // PartsRecordOf are destroyed one by one.
    for (vur::ziz::PartsRecord* record : partsRecords_)
        Engine::Resource::DestroyLoadedRecord(nullptr, record);
    Engine::Core::App().gameIndex = savedGame_;
}

vur::ziz::PartsRecord& WorldBuilder::PartsRecordOf(std::vector<vur::ziz::GameObject*> objects) {
    Engine::Resource::TypedRecordLists& records = Engine::Resource::TypedRecords();
    // The lists hold owning pointers, so these references stay valid when a list grows and moves
    // its elements.
    Engine::Resource::ObjectList& list =
        *records.objectLists.emplace_back(std::make_unique<Engine::Resource::ObjectList>());
    list.objects = std::move(objects);
    vur::ziz::PartsRecord& record =
        *records.objectGroups.emplace_back(std::make_unique<Engine::Resource::ObjectGroup>());
    record.list = &list;
    partsRecords_.push_back(&record);
    return record;
}

vur::ziz::WorldContainer& WorldBuilder::OtherWorld() {
    vur::ziz::WorldContainer* other = Engine::World::Containers::Allocate();
    other->Reset(100, false);
    return *other;
}

ObjectBuilder WorldBuilder::Object(std::uint32_t flags) {
    // The registry provides the object and the returned builder only refers to it, so copies of
    // the builder edit the same object.
    vur::ziz::GameObject* object = Engine::World::Objects::AllocateWithFlags(flags);
    object->homeWorld = world_;
    return ObjectBuilder(*world_, *object);
}

vur::ziz::GameObject& WorldBuilder::BoxAt(float x, float y, float z, float half, std::uint32_t state) {
    // The chain's temporary builder converts to the object reference, which stays valid after the
    // builder is gone, until the registry is cleared.
    return Object().At(x, y, z).Box({-half, -half, -half}, {half, half, half}).State(state).Enter();
}

} // namespace Karnwick::Testing
