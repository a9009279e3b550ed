// A traced Direct3D 9 renderer inside its scene with the object-shadow module started for a game, a world
// of that game, and helpers that announce receivers and casters as the per-object draw does.
#pragma once

#include "core/config/Settings.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/shadows/ObjectShadows.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/GameConfigScope.h"
#include "support/ShadowKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include <memory>
#include <vector>

namespace Karnwick::Testing {

// Brings up a traced renderer, starts the object-shadow module for a game and offers short calls
// that stand in for the per-object draw. Owner and Floor place objects in the world, Begin opens a
// shadow frame, Receive announces a receiver and returns its index, and Cast announces the drawn
// object with that index. The constructor cannot report a failure, so a test checks started or
// context first. The shadow lists are global, so one scene at a time should be alive.
struct ObjectShadowScene {
    using Method = Engine::Render::DX9::D3D9::Method;

    explicit ObjectShadowScene(int game, std::uint32_t size = 128,
                               Dx9RendererOptions options = TracedRendererOptions())
        : fixture(options), world(game) {
        context = fixture.Activate();
        // RenderFrame is called only when activation has not already left the context inside a
        // scene.
        if (context && !context->inScene)
            Engine::Render::DX9::RenderFrame();
        started = Engine::Render::DX9::ObjectShadows::Initialize(fixture.Device(), size);
        // Calls made while starting up are dropped, so a test's trace begins with its own work.
        fixture.Layer().Recorder().ClearTrace();
    }
    // The casters hold the world's objects: they go before the world does.
    ~ObjectShadowScene() { Engine::Render::DX9::ObjectShadows::ClearFrameLists(); }
    // A copy would clear the same global lists a second time when it is destroyed.
    ObjectShadowScene(const ObjectShadowScene&) = delete;
    ObjectShadowScene& operator=(const ObjectShadowScene&) = delete;

    vur::ziz::GameObject& Owner(float x, float y = 0.0f) {
        vur::ziz::GameObject& owner = world.Object().At(x, y, 0).Box({-1, -1, 0}, {1, 1, 2}).Get();
        AddShadowController(owner);
        owner.state.listed = 1;
        return owner;
    }
    vur::ziz::GameObject& Floor(float x, float y = 0.0f) {
        // The floor's box ends at z = 0, where the box of an Owner begins, so casters stand on it.
        vur::ziz::GameObject& floor = world.Object().At(x, y, 0).Box({-2, -2, -1}, {2, 2, 0}).Get();
        // Visuals are held through pointers, so they keep their addresses when the vector grows.
        visuals.push_back(std::make_unique<ReceiverVisual>(floor));
        return floor;
    }
    void Begin() {
        const float camera[3] = {0, 0, 30};
        Engine::Render::DX9::ObjectShadows::BeginFrame(camera, {0.3f, 20.0f, 2.0f});
    }
    // Without a matrix the object's own world transform serves as its world-view, as if the
    // camera's view were the identity. A test passes its own matrix to get a special case, such as
    // a singular one.
    int Receive(vur::ziz::GameObject& object, const Engine::Math::Matrix4* worldView = nullptr) {
        const Engine::Math::Matrix4 view =
            worldView ? *worldView
                      : Engine::Render::DX9::ObjectShadows::Expanded(object.worldTransform.matrix,
                                                                     object.worldTransform.flags);
        return Engine::Render::DX9::ObjectShadows::AddReceiver(
            object, floorMesh, nullptr, object.worldTransform.matrix, object.worldTransform.flags, view,
            ReceiverFlags);
    }
    // The object drawn: a receiver (when it is one) and a caster into `owner`'s shadow.
    void Cast(vur::ziz::GameObject& drawn, vur::ziz::GameObject& owner, int receiver = -1,
              const Engine::World::ModelInstances::Identity* instance = nullptr,
              const Engine::Resource::MeshRecord* mesh = nullptr) {
        const Engine::Resource::MeshRecord& m = mesh ? *mesh : casterMesh;
        Engine::Render::DX9::ObjectShadows::CasterInput input;
        input.object = &drawn;
        input.owner = &owner;
        input.world = drawn.worldTransform.matrix;
        input.worldFlags = drawn.worldTransform.flags;
        input.ownerWorld = owner.worldTransform.matrix;
        input.ownerFlags = owner.worldTransform.flags;
        input.instance = instance;
        input.mesh = &m;
        // The lambda refers to the mesh and returns its positions without copying, so a mesh
        // passed to Cast has to outlive any use of this callback.
        input.positions = [&m]() -> const std::vector<float>& { return m.positions; };
        // Positions are flat floats, three per vertex: 12 floats make 4 vertices.
        input.vertexCount = static_cast<std::uint32_t>(m.positions.size() / 3);
        input.drawFlags = ReceiverFlags;
        input.receiverIndex = receiver;
        Engine::Render::DX9::ObjectShadows::AddCaster(input);
    }
    std::vector<TraceEntry> Calls(std::initializer_list<Method> methods) {
        return Only(fixture.Layer().Trace(), methods);
    }

    static constexpr std::uint32_t ReceiverFlags = 0x10000 | (1u << 24);

    // Members are destroyed from the bottom up: visuals before the world whose objects they were
    // made for, the world before the renderer, and the configuration last. Reordering them would
    // change that.
    GameConfigScope config;
    Dx9RendererFixture fixture;
    WorldBuilder world;
    vur::render::PcRenderContext* context = nullptr;
    bool started = false;
    Engine::Resource::MeshRecord casterMesh = ShadowSquare(1.0f);
    Engine::Resource::MeshRecord floorMesh = ShadowSquare(0.0f);
    std::vector<std::unique_ptr<ReceiverVisual>> visuals;
};

} // namespace Karnwick::Testing
