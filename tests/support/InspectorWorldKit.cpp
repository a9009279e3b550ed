/*
 * Sets up a small world for inspecting objects through a paused free camera, and works out where a
 * world point should appear on the display. Construction saves the process-wide loader, designated
 * objects, free camera, projection and application flags before replacing them, and destruction
 * puts them back. The builder methods make objects of different kinds and enter them in the
 * world's object list. Models, AI instances, level groups and particle systems belong to the kit,
 * while the objects refer to them by plain pointers, so those objects must not be used after the
 * kit is gone.
 */
#include "support/InspectorWorldKit.h"

#include "ai/machine/ValueTypes.h"
#include "core/AppState.h"
#include "fx/particles/Runtime.h"
#include "render/ObjectVisual.h"
#include "support/CollisionBuilders.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>

namespace Karnwick::Testing {
namespace {

using Engine::Math::Matrix4;
using Engine::Math::Vec3;

// Includes the AiFlag bit (0x122 & 0x20), so an NPC carries the same bit that Trigger sets.
constexpr std::uint32_t NpcFlags = 0x122;
constexpr std::uint32_t SkinnedFlag = 0x200000;
constexpr std::uint32_t PairedFlag = 0x400000;
constexpr std::uint32_t AiFlag = 0x20;
constexpr std::uint32_t PreservedVolume = 0x2000000;

// Rows 0 to 2 of a matrix are its axes and row 3 its position.
Vec3 Row(const Matrix4& m, int row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

} // namespace

// The eye must differ from the target and the view must not run along z, or the cross product with
// (0, 0, 1) gives no right vector. From (0, -10, 0) towards the origin, forward is (0, 1, 0) and
// right (1, 0, 0), and the rows become (-1, 0, 0), (0, -1, 0), (0, 0, 1) and the eye.
Matrix4 CameraLookingAt(const Vec3& eye, const Vec3& target) {
    const Vec3 forward = Engine::Math::Normalize3(target - eye);
    const Vec3 right = Engine::Math::Normalize3(Engine::Math::Cross(forward, {0, 0, 1}));
    // Forward x right points down the screen, (0, 0, -1) in the example above, so the negated
    // third row is the one that points up.
    const Vec3 up = Engine::Math::Cross(forward, right); // the free camera's basis: forward x right
    Matrix4 m = Matrix4::Identity();
    const Vec3 rows[4] = {-right, -forward, -up, eye};
    for (int r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return m;
}

std::optional<std::array<float, 2>> ExpectedPixel(const Matrix4& camera, float fov, float aspect,
                                                  float displayWidth, float displayHeight,
                                                  const Vec3& point) {
    const Vec3 d = point - Row(camera, 3);
    // The camera's second row is minus forward, so the sign is turned to make depth positive in
    // front of the eye.
    const float depth = -Engine::Math::Dot(d, Row(camera, 1));
    // Written as a negated comparison so that a NaN depth is rejected along with points behind or
    // too close to the eye.
    if (!(depth > 0.05f))
        return std::nullopt;
    // The field of view is horizontal: only the vertical coordinate is scaled by the aspect. At 90
    // degrees f is 1; on an 800 x 400 display a point 10 ahead, 1 right and 1 up has h 0.1 and v
    // 0.2, which is pixel (440, 160), 40 from the centre both ways.
    const float f = 1.0f / std::tan(fov / 2.0f);
    const float h = -Engine::Math::Dot(d, Row(camera, 0)) / depth * f;
    const float v = Engine::Math::Dot(d, Row(camera, 2)) / depth * f * aspect;
    if (h < -1.0f || h > 1.0f || v < -1.0f || v > 1.0f)
        return std::nullopt;
    // Pixel rows count downwards while v grows upwards, hence 1 - v.
    return std::array<float, 2>{(h + 1.0f) / 2.0f * displayWidth, (1.0f - v) / 2.0f * displayHeight};
}

InspectorWorldKit::InspectorWorldKit()
    : render_(1), lights_(render_.Builder()), savedLoader_(Engine::Resource::GameResourceLoader::Instance()),
      savedDesignated_{Engine::AI::Designated.slot[0], Engine::AI::Designated.slot[1]},
      savedFreeCamera_(Engine::Debug::FreeCamera()), savedPaused_(Engine::Core::App().debugPaused),
      savedVisible_(Engine::Core::App().diagnosticsVisible) {
    Engine::Resource::GameResourceLoader::Instance() = &loader_;
    Engine::AI::Designated.slot[0] = Engine::AI::Designated.slot[1] = 0;
    // An empty savedProjection_ records that no projection existed, which the destructor has to
    // tell apart from one with other values.
    if (const Engine::World::ViewProjection* projection = Engine::World::InitialisedViewProjection())
        savedProjection_ = *projection;
    Engine::World::InitViewProjection(InspectorViewportWidth, InspectorViewportHeight);
    World().SetName("InspectedZiz");
    World().view.fovOverrideOn = 1;
    World().view.fovOverride = InspectorFieldOfView;
    Look({0, -10, 0}, {0, 0, 0});
    render_.TextureRecord(FoundTextureKey);
    Engine::Debug::FreeCameraState& camera = Engine::Debug::FreeCamera();
    // Reset to its defaults first, so nothing from an earlier use of the free camera carries into
    // this world.
    camera = {};
    camera.enabled = true;
    camera.viewWorld = &World();
    Engine::Core::App().debugPaused = true;
    Engine::Core::App().diagnosticsVisible = true;
}

InspectorWorldKit::~InspectorWorldKit() {
    // The objects only borrow their AI instances from instances_, so the pointers are cleared
    // before the kit's members are destroyed. The loop reaches listed objects only, so an object
    // given an AI must also be passed to List.
    for (const vur::ziz::ObjectEntry& entry : World().objects)
        if (entry.IsValid())
            entry.object->aiInstance = nullptr;
    Engine::Core::App().debugPaused = savedPaused_;
    Engine::Core::App().diagnosticsVisible = savedVisible_;
    Engine::Debug::FreeCamera() = savedFreeCamera_;
    if (savedProjection_) {
        // InitViewProjection makes sure there is a projection to write to; the copy after it
        // brings back the other saved values as well as the size.
        Engine::World::InitViewProjection(savedProjection_->width, savedProjection_->height);
        *Engine::World::InitialisedViewProjection() = *savedProjection_;
    } else {
        Engine::World::ReleaseViewProjection();
    }
    Engine::AI::Designated.slot[0] = savedDesignated_[0];
    Engine::AI::Designated.slot[1] = savedDesignated_[1];
    // loader_ is a member and still alive here, so the global never points at a destroyed loader.
    Engine::Resource::GameResourceLoader::Instance() = savedLoader_;
}

void InspectorWorldKit::Look(const Vec3& eye, const Vec3& target) {
    World().view.viewMatrix = CameraLookingAt(eye, target);
}

const Matrix4& InspectorWorldKit::Camera() {
    return World().view.viewMatrix;
}

Vec3 InspectorWorldKit::Eye() {
    return Row(Camera(), 3);
}

std::optional<std::array<float, 2>> InspectorWorldKit::Pixel(const Vec3& point) {
    const float aspect =
        static_cast<float>(InspectorViewportWidth) / static_cast<float>(InspectorViewportHeight);
    // Uses the current view matrix, so a Look between two calls changes the answer for the same
    // point.
    return ExpectedPixel(Camera(), InspectorFieldOfView, aspect, static_cast<float>(InspectorViewportWidth),
                         static_cast<float>(InspectorViewportHeight), point);
}

void InspectorWorldKit::List(vur::ziz::GameObject& object) {
    auto& objects = World().objects;
    // Listing an object twice keeps a single entry. The entry is made from flagWord as it stands
    // at the first call, and a repeat call does not refresh it, so flags that the entry should
    // carry have to be set beforehand.
    if (std::none_of(objects.begin(), objects.end(),
                     [&](const vur::ziz::ObjectEntry& e) { return e.object == &object; }))
        objects.push_back({&object, object.flagWord});
}

MeshObjectKit& InspectorWorldKit::Geometry(const std::array<float, 3>& position, const char* name) {
    MeshObjectKit& kit = meshes_.emplace_back(render_, position);
    kit.Material().layers[0].textureKey = FoundTextureKey;
    vur::ziz::GameObject& object = kit.Object();
    object.name = name;
    // Its x-y plane turned upright to face the kit's first camera: local y up, local z towards -y.
    object.worldTransform.matrix.SetAxis(1, {0, 0, 1});
    // Together with local y along (0, 0, 1) this keeps the axes right-handed, as x cross y is (0,
    // -1, 0).
    object.worldTransform.matrix.SetAxis(2, {0, -1, 0});
    object.worldTransform.flags.hasRotation = 1;
    // Minimum corner, then maximum. The box is flat in y because the turned mesh is: local (x, y,
    // 0) lies at (x, 0, y) from the object's position.
    const float box[6] = {-1, 0, -1, 1, 0, 1};
    std::copy(box, box + 6, object.bounds.working);
    std::copy(box, box + 6, object.bounds.loaded);
    List(object);
    return kit;
}

void InspectorWorldKit::Replace(Engine::Resource::MeshRecord& mesh, std::vector<float> positions,
                                std::vector<std::uint16_t> indices,
                                std::vector<Engine::Resource::MeshElement> elements) {
    auto replacement = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    // Counted before the move below, which takes the positions out of the vector. Three floats
    // make a vertex, so 12 floats give 4.
    replacement->vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
    replacement->streams.positions = std::move(positions);
    replacement->streams.valid = 1;
    replacement->indices = std::move(indices);
    replacement->subMeshes = std::move(elements);
    // The mesh gets a new geometry instead of an edited one, so other holders of the old pointer
    // keep what they had.
    mesh.optimizedGeometry = std::move(replacement);
}

void InspectorWorldKit::Skin(Engine::Resource::MeshRecord& mesh, std::size_t bones) {
    mesh.bones = std::make_unique<Engine::Resource::BoneTable>();
    mesh.bones->bones.resize(bones);
}

// The object must already have a visual, whose graphic tree is replaced by the new group.
Engine::Resource::LevelNode&
InspectorWorldKit::Levels(vur::ziz::GameObject& object, const std::vector<std::uint8_t>& thresholds,
                          const std::vector<Engine::Resource::GraphicObject*>& levels) {
    Engine::Resource::LevelNode& group = levels_.emplace_back();
    group.childCount = static_cast<std::uint8_t>(levels.size());
    // Only the first six levels are stored, while childCount takes the length of the list. Levels
    // without a threshold get 0, so thresholds {50} with two levels gives 50 and 0.
    for (std::size_t i = 0; i < levels.size() && i < 6; ++i) {
        group.children[i] = levels[i];
        group.thresholds[i] = i < thresholds.size() ? thresholds[i] : 0;
    }
    object.visual->graphicTree = &group;
    return group;
}

void InspectorWorldKit::GiveAi(vur::ziz::GameObject& object, std::uint32_t modelKey) {
    Engine::AI::Model& model = models_.emplace_back();
    // With key 0 the model is reachable only through the instance. The loader and the instance
    // both keep its address, so models_ must not move its elements as it grows.
    if (modelKey != 0)
        loader_.Register(modelKey, &model);
    std::unique_ptr<Engine::AI::Instance>& instance = instances_.emplace_back(Engine::AI::NewInstance());
    instance->model = &model;
    object.aiInstance = instance.get();
}

InspectorWorldKit::Npc InspectorWorldKit::MakeNpc(const std::array<float, 3>& position, Family family,
                                                  const char* name) {
    vur::ziz::GameObject& npc =
        Builder().Object().At(position[0], position[1], position[2]).Sphere({0, 0, 0}, 1.0f);
    npc.flagWord |= NpcFlags;
    npc.name = name;
    // The key is worked out before GiveAi adds the model: the first model in the kit would get
    // 0x0A1D0000 and the next 0x0A1D0001. Triggers add to models_ too, so the keys of successive
    // NPCs can skip numbers but do not repeat.
    GiveAi(npc, 0x0A1D0000u + static_cast<std::uint32_t>(models_.size()));
    List(npc);
    // Geometry lists the body as an object of its own at the NPC's position; the switch below only
    // adds the link between the two.
    MeshObjectKit& body = Geometry(position, "Body");
    body.Object().flagWord |= SkinnedFlag;
    Skin(body.Mesh(), 1);
    switch (family) {
    case Family::PartList:
        npc.animation.partList.parts.push_back(&body.Object());
        break;
    case Family::ChildObjects:
        npc.childObjects.push_back(&body.Object());
        break;
    // Here the link runs the other way: the body names the NPC as its parent, and nothing is added
    // to the NPC.
    case Family::Paired:
        body.Object().flagWord |= PairedFlag;
        body.Object().attachParent = &npc;
        break;
    }
    return {npc, body};
}

vur::ziz::GameObject& InspectorWorldKit::Trigger(const std::array<float, 3>& position, float half,
                                                 std::uint32_t modelKey, const char* name) {
    vur::ziz::GameObject& trigger = Builder()
                                        .Object()
                                        .At(position[0], position[1], position[2])
                                        .Box({-half, -half, -half}, {half, half, half});
    // Set before List, so the world's entry is made with the flag.
    trigger.flagWord |= AiFlag;
    trigger.name = name;
    GiveAi(trigger, modelKey);
    trigger.stateWord |= PreservedVolume;
    List(trigger);
    return trigger;
}

void InspectorWorldKit::CollisionResources(vur::ziz::GameObject& object, std::uint8_t count,
                                           const std::vector<bool>& set) {
    // Starts from an empty set and adds one entry per element of `set`, with null where it is
    // false: {true, false} gives a box and a null.
    Engine::Collision::CollisionSet& parts = GiveParts(object, {});
    for (bool entry : set)
        parts.parts.push_back(entry ? &BoxPart({-1, -1, -1}, {1, 1, 1}) : nullptr);
    // The parts were put straight into the vector, so their use counts are raised here; null
    // entries have none.
    for (Engine::Collision::CollisionPart* part : parts.parts)
        if (part)
            ++part->useCount;
    // Taken from the caller and not from the vector's length, so a test can make the two differ.
    parts.partCount = count;
}

vur::ziz::GameObject& InspectorWorldKit::Light(const std::array<float, 3>& position, std::uint32_t flags,
                                               const char* name) {
    LightFields fields;
    fields.flags = flags;
    vur::ziz::GameObject& light = lights_.Light(position, fields);
    light.name = name;
    List(light);
    return light;
}

vur::ziz::GameObject& InspectorWorldKit::Particles(const std::array<float, 3>& position,
                                                   const std::vector<std::uint16_t>& counts,
                                                   const char* name) {
    vur::ziz::GameObject& object = render_.DrawnObject(position[0], position[1], position[2]);
    object.name = name;
    object.visual->graphicTree = &particleSystems_.emplace_back(Engine::Resource::GraphicParticles);
    std::shared_ptr<Engine::FX::Particles::Runtime> runtime = Engine::FX::Particles::MakeRuntime();
    // One emitter per count: {3, 5} gives two emitters with 3 and 5 slots, and an empty list gives
    // a runtime without emitters.
    for (std::uint16_t count : counts) {
        std::unique_ptr<Engine::FX::Particles::Instance> emitter = Engine::FX::Particles::NewInstance();
        emitter->slots.count = count;
        runtime->instances.push_back(std::move(emitter));
    }
    object.visual->emitterSet = std::move(runtime);
    List(object);
    return object;
}

void InspectorWorldKit::MainObjects(vur::ziz::GameObject* player, vur::ziz::GameObject* second) {
    // The slots hold tokens, not pointers, and 0 stands for no object, so a null argument clears
    // its slot. The destructor restores the earlier tokens.
    Engine::AI::Designated.slot[0] = player ? Engine::World::Objects::TokenOf(player) : 0;
    Engine::AI::Designated.slot[1] = second ? Engine::World::Objects::TokenOf(second) : 0;
}

} // namespace Karnwick::Testing
