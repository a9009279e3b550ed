// Worlds for the object inspector's tests, on the world builder (through a RenderWorldKit, whose world is
// the session's drawn world): a camera of known matrix, field of view and viewport (1280 x 720) with the
// view projection set up, the free camera driving the world and the game debug-paused with the overlay
// shown; a game resource loader that knows the AI models by key; and objects of every category: textured
// quads (MeshObjectKit) with their mesh variants, level-of-detail groups, NPCs with skinned family members,
// triggers, lights (LightKit), particle objects with live counts and the session's main objects. Every
// object made here is in the world's object list. Everything is put back when the kit ends.
//
//   InspectorWorldKit kit;
//   kit.Look({0, -10, 0}, {0, 0, 0});
//   MeshObjectKit& crate = kit.Geometry({0, 0, 0});
//   vur::ziz::GameObject& gate = kit.Trigger({3, 0, 0}, 1.0f, 0x12345678u);
//   std::optional<std::array<float, 2>> pixel = kit.Pixel({0, 0, 0});
#pragma once

#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "debug/FreeCamera.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjects.h"
#include "support/LightKit.h"
#include "support/MeshObjectKit.h"
#include "support/RenderWorldKit.h"
#include "world/view/ViewProjection.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

inline constexpr std::uint32_t InspectorViewportWidth = 1280;
inline constexpr std::uint32_t InspectorViewportHeight = 720;
inline constexpr float InspectorFieldOfView = 1.2f;
// A 1 x 1 texture the kit's store holds, and a key no texture has.
inline constexpr std::uint32_t FoundTextureKey = 0x0C000001u;
inline constexpr std::uint32_t MissingTextureKey = 0x0C0000EEu;

// The camera record of a camera at eye looking at target with z up: rows the negated right, forward and
// up vectors and the eye, as the world's cameras keep them.
Engine::Math::Matrix4 CameraLookingAt(const Engine::Math::Vec3& eye, const Engine::Math::Vec3& target);

// The pixel of a point by the inspector's projection, written out here: d = point - eye, depth = d . -r2
// (above 0.05), f = 1 / tan(fov / 2), h = d . -r1 / depth x f and v = d . r3 / depth x f x aspect (both
// within -1 to 1), x = (h + 1) / 2 x display width, y = (1 - v) / 2 x display height.
std::optional<std::array<float, 2>> ExpectedPixel(const Engine::Math::Matrix4& camera, float fov,
                                                  float aspect, float displayWidth, float displayHeight,
                                                  const Engine::Math::Vec3& point);

class InspectorWorldKit {
public:
    enum class Family { PartList, ChildObjects, Paired };
    struct Npc {
        vur::ziz::GameObject& object;
        MeshObjectKit& body; // the skinned family member
    };

    InspectorWorldKit();
    ~InspectorWorldKit();
    InspectorWorldKit(const InspectorWorldKit&) = delete;
    InspectorWorldKit& operator=(const InspectorWorldKit&) = delete;

    WorldBuilder& Builder() { return render_.Builder(); }
    vur::ziz::WorldContainer& World() { return render_.World(); }
    RenderWorldKit& Render() { return render_; }

    // The world's camera at eye looking at target.
    void Look(const Engine::Math::Vec3& eye, const Engine::Math::Vec3& target);
    const Engine::Math::Matrix4& Camera();
    Engine::Math::Vec3 Eye();
    // The pixel of the point on the 1280 x 720 display.
    std::optional<std::array<float, 2>> Pixel(const Engine::Math::Vec3& point);

    // Enters the object into the world's object list (once).
    void List(vur::ziz::GameObject& object);

    // A listed quad of 4 vertices and 2 triangles around the position, its x-y plane turned upright to face
    // the -y direction (local y along world z, local z along world -y): world x and z from -1 to 1, its box
    // the same, 0 thick; its single material with one visible layer of the found texture. A geometry object.
    MeshObjectKit& Geometry(const std::array<float, 3>& position, const char* name = "Quad");
    // Replacement buffers for the mesh (their state field, the vertex count, from the positions).
    static void Replace(Engine::Resource::MeshRecord& mesh, std::vector<float> positions,
                        std::vector<std::uint16_t> indices,
                        std::vector<Engine::Resource::MeshElement> elements);
    // A skin of `bones` bones (0: a skin with an empty bone list).
    static void Skin(Engine::Resource::MeshRecord& mesh, std::size_t bones);
    // The object's visual shows a level group of these levels and thresholds instead of its mesh.
    Engine::Resource::LevelNode& Levels(vur::ziz::GameObject& object,
                                        const std::vector<std::uint8_t>& thresholds,
                                        const std::vector<Engine::Resource::GraphicObject*>& levels);

    // An AI instance whose model the game's resource loader knows by the key (0: a model it does not know).
    void GiveAi(vur::ziz::GameObject& object, std::uint32_t modelKey);

    // An NPC: flags 0x122 with an AI model, a sphere volume of radius 1 at the position; its body, a listed
    // quad with flag 0x200000 and a skin of one bone, is in its family as the family says.
    Npc MakeNpc(const std::array<float, 3>& position, Family family, const char* name = "Grunt");
    // A trigger: the AI flag with an AI model of the key, no visual, a box volume of the half size at the
    // position and the preserved-volume bit of its second flag word (the rule that makes it a trigger).
    vur::ziz::GameObject& Trigger(const std::array<float, 3>& position, float half, std::uint32_t modelKey,
                                  const char* name = "Gate");
    // Collision resources: a collision set of the count byte whose entries are set where `set` says.
    static void CollisionResources(vur::ziz::GameObject& object, std::uint8_t count,
                                   const std::vector<bool>& set);

    // A light object with a record of these light flags.
    vur::ziz::GameObject& Light(const std::array<float, 3>& position, std::uint32_t flags,
                                const char* name = "Lamp");

    // A listed particle object: a visual showing a particle system (kind 11) whose runtime has an emitter
    // of each live count.
    vur::ziz::GameObject& Particles(const std::array<float, 3>& position,
                                    const std::vector<std::uint16_t>& counts, const char* name = "Sparks");

    // The session's first (player) and second main objects.
    void MainObjects(vur::ziz::GameObject* player, vur::ziz::GameObject* second);

private:
    RenderWorldKit render_;
    LightKit lights_;
    std::deque<MeshObjectKit> meshes_;
    std::deque<Engine::Resource::LevelNode> levels_;
    std::deque<Engine::Resource::GraphicObject> particleSystems_;
    std::deque<Engine::AI::Model> models_;
    std::vector<std::unique_ptr<Engine::AI::Instance>> instances_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Engine::Resource::GameResourceLoader* savedLoader_ = nullptr;
    std::uint32_t savedDesignated_[2] = {};
    Engine::Debug::FreeCameraState savedFreeCamera_;
    bool savedPaused_ = false;
    bool savedVisible_ = false;
    std::optional<Engine::World::ViewProjection> savedProjection_;
};

} // namespace Karnwick::Testing
