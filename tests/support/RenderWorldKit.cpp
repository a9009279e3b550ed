/*
 * Sets up a world for render tests and undoes the setup afterwards. The constructor makes the
 * kit's world the session's view world and resets the fog; the other calls then add lights,
 * objects, water, nodes, materials and textures. The destructor clears these and puts the saved
 * view world and fog back. As that state is shared outside the kit, kits that overlap must go in
 * the reverse order of their making, or the wrong world is restored.
 */
#include "support/RenderWorldKit.h"

#include "render/ObjectVisual.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/nodes/RenderManagerNode.h"
#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"
#include "world/components/framework/Modifier.h"
#include "world/components/water/Water.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cstring>

namespace Karnwick::Testing {

RenderWorldKit::RenderWorldKit(int game)
    : effects_(game), world_(game), savedViewWorld_(Engine::World::Session().viewWorld),
      savedFog_(Engine::Render::Fog()) {
    Engine::World::Session().viewWorld = &world_.World();
    Engine::Render::Fog() = {};
}

RenderWorldKit::~RenderWorldKit() {
    // Setting the pointer to null matters as well as the delete: if the object is also on the draw
    // list, the loop further down would otherwise delete its visual a second time.
    for (vur::ziz::GameObject* object : givenVisuals_) {
        delete object->visual;
        object->visual = nullptr;
    }
    // A store the kit installed goes as a whole. One that was there before stays, and loses just
    // the keys this kit inserted.
    if (ownStore_)
        Engine::Resource::Textures::InstallStore(nullptr);
    else
        for (const std::uint32_t key : textureKeys_)
            Engine::Resource::Textures::RemoveTexture(key);
    for (vur::ziz::GameObject* object : modified_) {
        Engine::World::Components::DeleteModifierRange(object->modifiers.data(),
                                                       object->modifiers.data() + object->modifiers.size());
        object->modifiers.clear();
    }
    for (auto& list : World().nodeLists)
        list.clear();
    // This deletes the visual of each valid entry, whoever put it there, so a visual a test
    // assigns to a listed object must come from new and belong to that object alone.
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
    // Lights stand one unit apart along x: Lights(3) puts them at 0, 1 and 2. A second call starts
    // at 0 again.
    for (std::size_t i = 0; i < count; ++i) {
        vur::ziz::GameObject& light = world_.Object(0x10).At(static_cast<float>(i), 0, 0).Get();
        World().lightList.push_back({&light, 0});
    }
    return *this;
}

vur::ziz::GameObject& RenderWorldKit::DrawnObject(float x, float y, float z) {
    // Active with a unit box, so that the frames' view state culls it only outside the view.
    vur::ziz::GameObject& object = world_.Object(0x4000).At(x, y, z).Box({-1, -1, -1}, {1, 1, 1}).Get();
    object.state.active = 1;
    object.visual = new Engine::Render::ObjectVisual();
    World().drawList.push_back({&object, 0});
    return object;
}

RenderWorldKit& RenderWorldKit::Camera(const std::array<float, 3>& position) {
    // The position goes into the matrix's fourth row; the other rows, and so the orientation, stay
    // as they were.
    auto& m = World().view.viewMatrix.m;
    m[3][0] = position[0];
    m[3][1] = position[1];
    m[3][2] = position[2];
    return *this;
}

RenderWorldKit& RenderWorldKit::ViewFog(const Engine::Render::FogRecord& record) {
    Engine::Render::FogState& fog = Engine::Render::Fog();
    // The list is replaced by a single entry, so a later call overrides an earlier one and index 0
    // is valid.
    fog.entries.assign(1, {});
    fog.entries[0].record = record;
    fog.selected = 0;
    return *this;
}

std::shared_ptr<void> RenderWorldKit::WaterSurface(vur::ziz::GameObject& object, bool flat,
                                                   std::shared_ptr<void> shared) {
    // Passing the result of an earlier call makes two objects share one surface; flat is then
    // ignored, since the patch already exists.
    if (!shared) {
        auto surface = std::make_shared<Engine::FX::Water::Surface>();
        surface->built = 1;
        auto patch = std::make_unique<Engine::FX::Water::Patch>();
        patch->x0 = patch->y0 = -1.0f;
        patch->x1 = patch->y1 = 1.0f;
        patch->quiet = flat ? 1 : 0;
        // Vertices 0 to 3 are the corners of a square from -1 to 1 and vertex 4 is its centre, all
        // at height 0.
        patch->positions = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0, 0, 0, 0};
        patch->normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        patch->texCoords = {0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0.5f};
        patch->indices = {0, 1, 4, 1, 3, 4, 3, 2, 4};
        surface->patches.push_back(std::move(patch));
        shared = surface;
    }
    Engine::World::Components::Modifier* modifier = Engine::World::Components::NewModifier();
    modifier->kind = Engine::FX::Water::SurfaceKind;
    modifier->owner = &object;
    modifier->payload = shared;
    object.modifiers.push_back(modifier);
    // One entry per object is enough, because the destructor deletes and clears the object's whole
    // modifier list.
    if (std::find(modified_.begin(), modified_.end(), &object) == modified_.end())
        modified_.push_back(&object);
    return shared;
}

RenderWorldKit& RenderWorldKit::Node(int list) {
    World().nodeLists[list].push_back(vur::ziz::RenderManagerNode::Create(1, 1024, nullptr));
    World().nodeLists[list].back()->flags = 0x1;
    return *this;
}

Engine::Render::Material& RenderWorldKit::VisualMaterial(vur::ziz::GameObject& object, std::uint32_t colour,
                                                         std::uint32_t textureKey, bool listed) {
    // Only a visual made here is noted for deletion. One that DrawnObject made is freed through
    // the draw list instead.
    if (!object.visual) {
        object.visual = new Engine::Render::ObjectVisual();
        givenVisuals_.push_back(&object);
    }
    Engine::Render::Material& material = materials_.emplace_back();
    material.colour = colour;
    // Key 0 means no texture, and the material then gets no layer from this call.
    if (textureKey != 0) {
        Engine::Render::MaterialLayer& layer = material.layers.emplace_back();
        layer.textureKey = textureKey;
    }
    if (!listed) {
        object.visual->materialTree = &material;
        return material;
    }
    Engine::Resource::ListNode& list = lists_.emplace_back();
    // The material sits second, behind an entry that is not one, so code that simply takes the
    // first child does not find it.
    list.children = {&notMaterial_, &material};
    object.visual->materialTree = &list;
    return material;
}

const Engine::Resource::Textures::Texture& RenderWorldKit::TextureRecord(std::uint32_t key) {
    namespace tx = Engine::Resource::Textures;
    if (!tx::CurrentStore()) {
        tx::InstallStore(std::make_unique<tx::Store>());
        ownStore_ = true;
    }
    auto texture = tx::NewTexture();
    texture->key = key;
    texture->width = 1;
    texture->height = 1;
    texture->pixels.assign(4, 0x7F);
    tx::InsertTexture(std::move(texture));
    textureKeys_.push_back(key);
    // The pointer was moved into the store, so the record is looked up again by its key.
    return *tx::Find(key);
}

const Engine::Resource::Textures::Texture& RenderWorldKit::RequestTexture(std::uint32_t key) {
    namespace tx = Engine::Resource::Textures;
    TextureRecord(key);
    tx::Texture& record = *tx::Find(key);
    record.type = 4;
    auto descriptor = std::make_shared<tx::SharedDescriptor>();
    // Each pair is a word index and its value: {10, 1.2f} is copied to offset 4 * 10 = 40. The
    // index is a float just because both share one array.
    const float words[][2] = {{4, 1.0f}, {9, 1.0f}, {10, 1.2f}};
    for (const auto& w : words)
        std::memcpy(descriptor->data() + 4 * static_cast<int>(w[0]), &w[1], 4);
    record.sharedDescriptor = descriptor;
    return record;
}

} // namespace Karnwick::Testing
