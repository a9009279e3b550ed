// The colour and texture a modifier object's water is drawn with: the material its visual names.
#include "render/dx9/world/WaterLook.h"

#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/CameraOperations.h"
#include "render/dx9/world/FrameQueues.h"
#include "resources/textures/Texture.h"
#include "support/RenderWorldKit.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::RenderWorldKit;
using vur::render::PcRenderContext;

// The tests below make a texture record for the first key and none for the second, so a lookup of
// the second finds nothing.
constexpr std::uint32_t WaterTexture = 0x6A7E0001;
constexpr std::uint32_t MissingTexture = 0x6A7E0002;

// A renderer looking along -y, so that water in front of it is gathered.
struct WaterView {
    std::unique_ptr<PcRenderContext> context = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    WaterView() {
        context->viewFrame = &view;
        context->width = 64;
        context->height = 48;
        ApplyCamera(context.get(), Engine::Math::Transform::Value::Identity(), 1.5f);
    }
};

// Fills by hand the queue that GatherWater reads. The entry keeps a bare pointer, so the object
// has to outlive the gather. Just the object's translation is taken over, and the draw transform
// is the same as the object's.
void Queue(vur::ziz::GameObject& object) {
    ModifierObjectQueueEntry entry;
    entry.object = &object;
    entry.objectTransform.value.SetTranslation(object.worldTransform.matrix.Translation());
    entry.objectTransform.flags = {1, 0, 0};
    entry.drawTransform = entry.objectTransform;
    WorldFrameQueues().modifierObjects.push_back(entry);
}

// White without a texture is the answer when no material can be found, whatever the reason. Once a
// material is found its colour is used even if no texture can be had, so the two results are
// checked separately.
TEST(Dx9WaterLookTest, TheVisualsMaterialGivesTheWaterItsColourAndTexture) {
    enum Look { NoVisual, Material, Listed, NoLayers, MissingKey, ListWithoutMaterial, NotMaterial };
    const struct Case {
        const char* name;
        Look look;
        std::uint32_t colour; // as gathered
        bool textured;
    } cases[] = {
        {"no visual: white", NoVisual, 0xFFFFFFFFu, false},
        {"a material", Material, 0x80402010u, true},
        {"a list's first material", Listed, 0x80402010u, true},
        {"a material without layers", NoLayers, 0x80402010u, false},
        {"a key without a record", MissingKey, 0x80402010u, false},
        {"a list without a material: white", ListWithoutMaterial, 0xFFFFFFFFu, false},
        {"not a material: white", NotMaterial, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderWorldKit kit;
        WaterView view;
        // The record is made in each case, so a null texture in the result comes from what the
        // visual names.
        const Engine::Resource::Textures::Texture& texture = kit.TextureRecord(WaterTexture);
        vur::ziz::GameObject& object = kit.Builder().Object(0).At(0, -10, 0).Get();
        kit.WaterSurface(object, false);
        Engine::Resource::ListNode emptyList;
        Engine::Resource::MeshRecord mesh;
        switch (c.look) {
        case NoVisual:
            break;
        case Material:
        case Listed:
            kit.VisualMaterial(object, 0x80402010u, WaterTexture, c.look == Listed);
            break;
        case NoLayers:
            kit.VisualMaterial(object, 0x80402010u, 0, false);
            break;
        case MissingKey:
            kit.VisualMaterial(object, 0x80402010u, MissingTexture, true);
            break;
        case ListWithoutMaterial:
            // A proper material is set up first to give the object a visual; replacing its tree
            // then leaves a visual whose former colour must no longer show.
            kit.VisualMaterial(object, 0x80402010u, WaterTexture, false);
            object.visual->materialTree = &emptyList;
            break;
        case NotMaterial:
            kit.VisualMaterial(object, 0x80402010u, WaterTexture, false);
            object.visual->materialTree = &mesh;
            break;
        }
        // The frame queues are shared by all the cases, so a new frame has to begin before the
        // object is queued, or entries left from an earlier one could be counted too.
        WorldFrameQueues().BeginFrame();
        Queue(object);
        GatherWater(view.context.get());
        ASSERT_EQ(WorldFrameQueues().water.size(), 1u);
        const WaterDrawEntry& water = WorldFrameQueues().water[0];
        EXPECT_EQ(water.texture, c.textured ? &texture : nullptr);
        // Channel 0 is the lowest byte: 0x80402010 gives 0x10 / 255 there and 0x80 / 255 in
        // channel 3.
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(water.colour[i], static_cast<float>((c.colour >> (8 * i)) & 0xFF) / 255.0f) << i;
        // emptyList and mesh are declared after the kit and so are destroyed before it; clearing
        // the pointer keeps the visual from holding a dead address while the kit is torn down.
        if (object.visual)
            object.visual->materialTree = nullptr;
    }
}

// Both objects share one surface, so a single water entry is gathered, with the look of whichever
// object was queued first. Queuing them both ways shows that the order decides and not the
// distance: the object at y = -10 is the nearer one in both rounds.
TEST(Dx9WaterLookTest, ASharedSurfaceLooksAsItsFirstObjectsMaterialSays) {
    RenderWorldKit kit;
    WaterView view;
    const Engine::Resource::Textures::Texture& texture = kit.TextureRecord(WaterTexture);
    vur::ziz::GameObject& first = kit.Builder().Object(0).At(0, -10, 0).Get();
    vur::ziz::GameObject& second = kit.Builder().Object(0).At(0, -20, 0).Get();
    const auto surface = kit.WaterSurface(first, false);
    kit.WaterSurface(second, false, surface);
    kit.VisualMaterial(first, 0xFF0000FFu, WaterTexture, false);
    // A texture key of 0 leaves the material without a texture, so this object's water is plain
    // green.
    kit.VisualMaterial(second, 0xFF00FF00u, 0, false);
    for (const bool firstAhead : {true, false}) {
        WorldFrameQueues().BeginFrame();
        Queue(firstAhead ? first : second);
        Queue(firstAhead ? second : first);
        GatherWater(view.context.get());
        ASSERT_EQ(WorldFrameQueues().water.size(), 1u);
        const WaterDrawEntry& water = WorldFrameQueues().water[0];
        EXPECT_EQ(water.texture, firstAhead ? &texture : nullptr) << firstAhead;
        EXPECT_EQ(water.colour[0], firstAhead ? 1.0f : 0.0f) << "red is the lowest byte";
        EXPECT_EQ(water.colour[1], firstAhead ? 0.0f : 1.0f);
    }
}

} // namespace
