#include "support/RenderWorldKit.h"

#include "render/ObjectVisual.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/nodes/RenderManagerNode.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"

namespace Karnwick::Testing {

RenderWorldKit::RenderWorldKit(int game)
    : effects_(game), world_(game), savedViewWorld_(Engine::World::Session().viewWorld), savedFog_(Engine::Render::Fog()) {
    Engine::World::Session().viewWorld = &world_.World();
    Engine::Render::Fog() = {};
}

RenderWorldKit::~RenderWorldKit() {
    for (auto& list : World().nodeLists)
        list.clear();
    for (vur::ziz::ObjectEntry& entry : World().drawList)
        if (entry.IsValid() && entry.object->visual) {
            delete entry.object->visual;
            entry.object->visual = nullptr;
        }
    World().drawList.clear();
    World().lightList.clear();
    Engine::Render::DX9::WorldFrameQueues().BeginFrame();
    Engine::Render::Fog() = savedFog_;
    Engine::World::Session().viewWorld = savedViewWorld_;
}

RenderWorldKit& RenderWorldKit::Lights(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        vur::ziz::GameObject& light = world_.Object(0x10).At(static_cast<float>(i), 0, 0).Get();
        World().lightList.push_back({&light, 0});
    }
    return *this;
}

vur::ziz::GameObject& RenderWorldKit::DrawnObject(float x, float y, float z) {
    vur::ziz::GameObject& object = world_.Object(0x4000).At(x, y, z).Get();
    object.visual = new Engine::Render::ObjectVisual();
    World().drawList.push_back({&object, 0});
    return object;
}

RenderWorldKit& RenderWorldKit::Camera(const std::array<float, 3>& position) {
    auto& m = World().view.viewMatrix.m;
    m[3][0] = position[0];
    m[3][1] = position[1];
    m[3][2] = position[2];
    return *this;
}

RenderWorldKit& RenderWorldKit::ViewFog(const Engine::Render::FogRecord& record) {
    Engine::Render::FogState& fog = Engine::Render::Fog();
    fog.entries.assign(1, {});
    fog.entries[0].record = record;
    fog.selected = 0;
    return *this;
}

RenderWorldKit& RenderWorldKit::Node(int list) {
    World().nodeLists[list].push_back(vur::ziz::RenderManagerNode::Create(1, 1024, nullptr));
    World().nodeLists[list].back()->flags = 0x1;
    return *this;
}

} // namespace Karnwick::Testing
