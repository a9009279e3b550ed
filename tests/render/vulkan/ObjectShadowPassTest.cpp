// The object shadow pass's preparation: the checks that refuse a shadow-map part, the groups and draw
// records, the objects it uploads, and the pass in the frame on the fake kit.
#include "FakeBackendFixture.h"

#include "render/vulkan/Frame.h"
#include "render/vulkan/ObjectShadowPass.h"
#include "support/SceneFrameBuilder.h"
#include "support/ShadowPartBuilders.h"
#include "support/TestSwapchain.h"

#include <cstring>
#include <functional>
#include <limits>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace osp = Engine::Render::Vulkan::ObjectShadowPass;
namespace RS = Engine::Render::Shadows;

namespace {

// Room for about 760,000 object records of 176 bytes, so the range check stays quiet except in the
// row that sets a range of its own.
constexpr std::uint64_t LargeRange = 1u << 27;

// One projector (fade 10 to 20) with a caster and a receiver over one static quad.
ShadowMapPartBuilder OneProjector(std::uint32_t size = 512) {
    // The quad gives the part 4 vertices and 6 indices, and the caster and the receiver each draw
    // all 6. The rows that spoil a part are written against these numbers.
    ShadowMapPartBuilder builder(size);
    const std::uint32_t quad = builder.StaticQuad(-1, -1, 1, 1, 0.5f);
    builder.Texture();
    builder.Projector(10.0f, 20.0f);
    builder.Caster(quad, 6);
    builder.Receiver(quad, 6, ProjectorMatrix(0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 10.0f));
    return builder;
}

// Each row spoils a freshly built part, so faults do not add up, and compares the text BuildLists
// returns, null meaning accepted. Rows that expect null mark where a check has to stop.
TEST(ObjectShadowPassLists, RefusesEveryFaultOfThePart) {
    // The one scene geometry, number 0, has 6 indices like the static quad, so a draw moved onto
    // it keeps a valid range unless the row changes that too.
    const auto geometry = std::make_shared<Engine::Render::SceneGeometry>();
    geometry->vertices.resize(4);
    geometry->indices = {0, 1, 2, 0, 2, 3};
    const std::vector<std::shared_ptr<const Engine::Render::SceneGeometry>> geometries{geometry};
    struct Case {
        const char* name;
        std::function<void(RS::ShadowMapPart&)> spoil;
        const char* fault; // null: accepted
        std::uint64_t range = LargeRange;
    };
    // An index range must end within its geometry and hold whole triangles: 3 indices from 3 end
    // at 6 and pass, while 6 from 3 would end at 9. In the last row two draws need 2 * 176 = 352
    // bytes of object records and the range is 351, one byte short.
    const Case cases[] = {
        {"as built", [](RS::ShadowMapPart&) {}, nullptr},
        {"size 768", [](RS::ShadowMapPart& p) { p.size = 768; },
         "The object shadow capture size is neither 512 nor 1024"},
        {"size 768 without projectors",
         [](RS::ShadowMapPart& p) {
             // Without projectors nothing is captured, so the size is not held against the part.
             p.size = 768;
             p.maps.clear();
         },
         nullptr},
        {"fade end equal to its start", [](RS::ShadowMapPart& p) { p.maps[0].farPlane = 10.0f; },
         "An object shadow projector's fade range is not finite or empty"},
        {"fade start not finite",
         [](RS::ShadowMapPart& p) { p.maps[0].nearPlane = std::numeric_limits<float>::quiet_NaN(); },
         "An object shadow projector's fade range is not finite or empty"},
        {"no receivers: skipped", [](RS::ShadowMapPart& p) { p.maps[0].receivers.clear(); }, nullptr},
        {"index count 4", [](RS::ShadowMapPart& p) { p.maps[0].casters[0].indexCount = 4; },
         "An object shadow draw's index range lies outside its geometry"},
        {"3 indices at the end",
         [](RS::ShadowMapPart& p) {
             p.maps[0].casters[0].firstIndex = 3;
             p.maps[0].casters[0].indexCount = 3;
         },
         nullptr},
        {"past the end", [](RS::ShadowMapPart& p) { p.maps[0].receivers[0].firstIndex = 3; },
         "An object shadow draw's index range lies outside its geometry"},
        {"scene geometry past its indices",
         [](RS::ShadowMapPart& p) {
             p.maps[0].casters[0].geometry = 0;
             p.maps[0].casters[0].firstIndex = 3;
         },
         "An object shadow draw's index range lies outside its geometry"},
        {"a geometry that does not exist", [](RS::ShadowMapPart& p) { p.maps[0].casters[0].geometry = 1; },
         "An object shadow draw's index range lies outside its geometry"},
        {"texture out of range", [](RS::ShadowMapPart& p) { p.maps[0].receivers[0].material = 1; },
         "An object shadow draw names no texture entry"},
        {"skinned static geometry", [](RS::ShadowMapPart& p) { p.maps[0].casters[0].firstSkinBone = 0; },
         "An object shadow draw of static geometry is skinned or side-tested"},
        {"side-tested static geometry", [](RS::ShadowMapPart& p) { p.maps[0].receivers[0].camera[3] = 1.0f; },
         "An object shadow draw of static geometry is skinned or side-tested"},
        {"skinned, side-tested scene geometry",
         [](RS::ShadowMapPart& p) {
             // Skinning and the side test are refused for static geometry only, so the same
             // settings pass once both draws use scene geometry.
             for (RS::ShadowMapDraw* d : {&p.maps[0].casters[0], &p.maps[0].receivers[0]}) {
                 d->geometry = 0;
                 d->firstSkinBone = 2;
                 d->camera[3] = 1.0f;
             }
         },
         nullptr},
        {"a static index past the vertices", [](RS::ShadowMapPart& p) { p.indices[5] = 4; },
         "An object shadow static index names no vertex"},
        {"missing static vertices",
         [](RS::ShadowMapPart& p) {
             p.vertices.clear();
             p.indices.clear();
             // An empty range at 0 still fits the emptied index list, so the index check passes
             // and the check for missing static geometry is the one reached.
             p.maps[0].casters[0].indexCount = 0;
             p.maps[0].receivers[0].indexCount = 0;
         },
         "An object shadow draw uses static geometry the part does not have"},
        {"one object fits, two do not", [](RS::ShadowMapPart&) {},
         "The object shadows hold more draws than the device's storage buffers take", 2 * 176 - 1},
    };
    for (const Case& c : cases) {
        ShadowMapPartBuilder builder = OneProjector();
        c.spoil(builder.Part());
        osp::PreparedLists lists;
        const char* fault = osp::BuildLists(builder.Part(), geometries, c.range, lists);
        if (c.fault)
            EXPECT_STREQ(fault, c.fault) << c.name;
        else
            EXPECT_EQ(fault, nullptr) << c.name << ": " << fault;
    }
}

// The lists are flat: a projector's casters come first, then its receivers, and draws, textures
// and objects share one numbering. The first projector has no receivers and leaves no entry, so
// the second one's casters take places 0 and 1 and its receiver place 2.
TEST(ObjectShadowPassLists, GroupsDrawsAndObjectsFollowTheProjectors) {
    ShadowMapPartBuilder builder(1024);
    const std::uint32_t quad = builder.StaticQuad(-1, -1, 1, 1, 0.5f);
    const std::uint8_t pixel[4] = {0, 0, 0, 255};
    Engine::Render::Vulkan::TextureSource source;
    // The source points at pixel without owning it, so the array has to live until BuildLists has
    // run.
    source.data = pixel;
    source.size = 4;
    source.width = source.height = 1;
    builder.Texture();                        // 0: no texture, no alpha test
    builder.Texture(source, 0.25f, false);    // 1: keeps texels above
    builder.Texture(source, 0.75f, true);     // 2: keeps texels below
    builder.Projector(1.0f, 5.0f);            // skipped: no receivers
    builder.Caster(quad, 6);
    builder.Projector(10.0f, 14.0f);
    builder.Caster(quad, 6, 1);
    builder.Caster(quad, 3, 2).flags[2] = 1;
    RS::ShadowMapDraw& receiver = builder.Receiver(quad, 6, ProjectorMatrix(0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 10.0f));
    receiver.flags[1] = 0;
    osp::PreparedLists lists;
    ASSERT_EQ(osp::BuildLists(builder.Part(), {}, LargeRange, lists), nullptr);
    EXPECT_EQ(lists.target, 1u);
    ASSERT_EQ(lists.groups.size(), 1u);
    EXPECT_EQ(lists.groups[0].firstCapture, 0u);
    EXPECT_EQ(lists.groups[0].captureCount, 2u);
    EXPECT_EQ(lists.groups[0].firstReceiver, 2u);
    EXPECT_EQ(lists.groups[0].receiverCount, 1u);
    ASSERT_EQ(lists.draws.size(), 3u);
    EXPECT_EQ(lists.textures, (std::vector<std::uint32_t>{1, 2, 0}));
    EXPECT_EQ(lists.draws[1].indexCount, 3u);
    EXPECT_EQ(vk::ShadowCullMode(lists.draws[1]), VK_CULL_MODE_NONE) << "two-sided wins";
    EXPECT_EQ(vk::ShadowCullMode(lists.draws[2]), VK_CULL_MODE_BACK_BIT);
    EXPECT_EQ(lists.draws[2].geometry, vk::ShadowStaticGeometry);
    ASSERT_EQ(lists.objects.size(), 3u);
    // Each row is the alpha threshold, the test mode (0 none, 1 keep above, 2 keep below), the
    // fade start and one over the fade length: 1 / (14 - 10) = 0.25.
    const float expected[3][4] = {{0.25f, 1, 10, 0.25f}, {0.75f, 2, 10, 0.25f}, {0, 0, 10, 0.25f}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(lists.objects[i].parameters[k], expected[i][k]) << i << " " << k;
    // The matrices are the part's 16 floats as they are.
    EXPECT_EQ(std::memcmp(lists.objects[2].objectToShadow, receiver.objectToShadow, 64), 0);
}

class ObjectShadowPassFrameTest : public FakeBackendTest {
protected:
    // Counted after the base teardown, so an object that a refused frame leaves behind fails the
    // test too.
    void TearDown() override {
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    static Engine::Render::SceneFrameBuilder WithPart(std::function<void(RS::ShadowMapPart&)> spoil) {
        // spoil is captured by value because the returned builder outlives this function's
        // argument. The shadow part is assigned after the scene has been replaced whole, or the
        // replacement would drop it.
        return [spoil](Engine::Render::SceneFrame& scene) {
            SceneFrameBuilder builder(scene.width, scene.height);
            scene = builder.Take();
            ShadowMapPartBuilder part = OneProjector();
            spoil(part.Part());
            scene.shadowMaps = part.Part();
        };
    }
};

// A refusal must stop the frame before anything is submitted and must not harm the next one, which
// is why one bring-up serves all three frames.
TEST_F(ObjectShadowPassFrameTest, ARefusedPartFailsTheFrameWithItsLineAndTheNextFrameDraws) {
    ASSERT_TRUE(BringUp());
    ASSERT_TRUE(BuildTestSwapchain(
        {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)}));
    const int startUp = kit.submits; // the start-up's own (the dust bake)
    EXPECT_FALSE(vk::RenderFrame(true, nullptr, {}, WithPart([](RS::ShadowMapPart& p) { p.size = 768; })));
    EXPECT_EQ(kit.submits, startUp);
    EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{"Vulkan: object shadows refused: The object shadow "
                                                             "capture size is neither 512 nor 1024"});
    // Dropped so that the count below covers the accepted frame only.
    kit.renderings.clear();
    ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, WithPart([](RS::ShadowMapPart&) {})));
    EXPECT_EQ(kit.submits, startUp + 1);
    // The part's capture size is 512, so renderings of 512 by 512 are taken to be captures, and
    // one projector gives one.
    int captures = 0;
    for (const auto& rendering : kit.renderings)
        captures += rendering.extent.width == 512 && rendering.extent.height == 512;
    EXPECT_EQ(captures, 1);
    // A texture entry the cache refuses (an unknown pixel format) fails the frame too.
    const std::vector<std::uint8_t> pixels(4, 0xFF);
    // pixels is declared outside the call because the part holds a bare pointer to it while the
    // frame is built.
    EXPECT_FALSE(vk::RenderFrame(true, nullptr, {}, WithPart([&](RS::ShadowMapPart& p) {
        p.materials[0].texture.data = pixels.data();
        p.materials[0].texture.size = 4;
        p.materials[0].texture.width = p.materials[0].texture.height = 1;
        p.materials[0].texture.blockClass = 9;
    })));
    // Still the one submit of the good frame: a refused texture also stops the frame before its
    // work is sent.
    EXPECT_EQ(kit.submits, startUp + 1);
    // Has to go before the teardown, which expects no live object.
    DestroyTestSwapchain();
}

} // namespace
