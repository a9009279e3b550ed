// The shadow mask pass's preparation: the checks that refuse an object-shadow part, its groups and
// draws, and on the fake kit the masks' lives: made for new keys, retired when a frame stops listing
// them or uses another size, destroyed once the completed serial passes their last frame.
#include "FakeBackendFixture.h"

#include "render/vulkan/Frame.h"
#include "render/vulkan/ShadowMaskPass.h"
#include "support/SceneFrameBuilder.h"
#include "support/ShadowPartBuilders.h"
#include "support/TestSwapchain.h"

#include <functional>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace smp = Engine::Render::Vulkan::ShadowMaskPass;
namespace RS = Engine::Render::Shadows;

namespace {

// Drives the shadow mask pass at three depths: BuildLists alone on parts that are spoiled or
// extended, Prepare on the fake kit, and a whole frame through RenderFrame. The parts start from
// OneMask, so a test states only its difference. The kit tests read the pass's state through
// Current(), which carries over from one Prepare to the next, so the serials of a test form one
// timeline. The range here is 128 MiB, far more than these parts need; the storage limit matters
// only where a case sets its own.
constexpr std::uint64_t LargeRange = 1u << 27;
const Matrix16 Lookup = ProjectorMatrix(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f);

// Key 5 with an early capture, a late capture and a receiver over one static quad.
ObjectShadowPartBuilder OneMask(std::uint32_t size = 128) {
    ObjectShadowPartBuilder builder(size);
    // All three draws use this one quad, so a change to the part's indices or vertices reaches
    // each of them.
    const std::uint32_t quad = builder.StaticQuad(-1, -1, 1, 1, 0.5f);
    builder.Key(5);
    builder.EarlyCapture(5, true, quad, 6, {1, 1, 1});
    // A colour unlike the early capture's lets the list test tell which object record is the late
    // one.
    builder.LateCapture(5, false, quad, 3, {0.5f, 0.25f, 0});
    builder.Receiver(5, quad, 6, Lookup);
    return builder;
}

TEST(ShadowMaskPassLists, RefusesEveryFaultOfThePart) {
    struct Case {
        const char* name;
        // Changes a good part in place; the case "as built" shows that the part is accepted
        // without the change.
        std::function<void(RS::ObjectShadowPart&)> spoil;
        const char* fault; // null: accepted
        // The last case sets 3 * 144 - 1 = 431 bytes: OneMask's three draws need 432 at 144 bytes
        // each, so two (288) fit and the third does not.
        std::uint64_t range = LargeRange;
    };
    const Case cases[] = {
        {"as built", [](RS::ObjectShadowPart&) {}, nullptr},
        {"no keys and nothing else",
         [](RS::ObjectShadowPart& p) {
             // The size and the static geometry stay; with no captures or receivers to use them
             // they are no fault.
             p.projectorIds.clear();
             p.casterDraws.clear();
             p.orderedCasterDraws.clear();
             p.receiverSets.clear();
         },
         nullptr},
        {"no keys but a receiver",
         [](RS::ObjectShadowPart& p) {
             p.projectorIds.clear();
             p.casterDraws.clear();
             p.orderedCasterDraws.clear();
         },
         "Shadow mask captures or receivers are listed without mask keys"},
        {"size 200", [](RS::ObjectShadowPart& p) { p.size = 200; }, "The shadow mask size is neither 128 nor 256"},
        {"size 256", [](RS::ObjectShadowPart& p) { p.size = 256; }, nullptr},
        {"key 0", [](RS::ObjectShadowPart& p) { p.projectorIds.push_back(0); }, "A shadow mask key is 0"},
        {"a capture of an unlisted key", [](RS::ObjectShadowPart& p) { p.orderedCasterDraws[0].projectorId = 6; },
         "A shadow mask capture names a key the frame does not list"},
        {"a receiver of an unlisted key", [](RS::ObjectShadowPart& p) { p.receiverSets[0].projectorId = 6; },
         "A shadow mask receiver names a key the frame does not list"},
        {"index count 4", [](RS::ObjectShadowPart& p) { p.casterDraws[0].piece.indexCount = 4; },
         "A shadow mask draw's index range lies outside its geometry"},
        {"a static index past the vertices", [](RS::ObjectShadowPart& p) { p.indices[0] = 9; },
         "A shadow mask static index names no vertex"},
        {"skinned static geometry", [](RS::ObjectShadowPart& p) { p.receiverSets[0].pieces[0].firstSkinBone = 1; },
         "A shadow mask draw of static geometry is skinned"},
        {"missing static geometry",
         [](RS::ObjectShadowPart& p) {
             // The counts drop to 0 with the arrays, because a count of 6 or 3 over no indices
             // would itself be a range outside the geometry.
             p.positions.clear();
             p.indices.clear();
             p.casterDraws[0].piece.indexCount = 0;
             p.orderedCasterDraws[0].piece.indexCount = 0;
             p.receiverSets[0].pieces[0].indexCount = 0;
         },
         "A shadow mask draw uses static geometry the part does not have"},
        {"two objects fit, three do not", [](RS::ObjectShadowPart&) {},
         "The shadow masks hold more draws than the device's storage buffers take", 3 * 144 - 1},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since spoil writes into the builder's own part.
        ObjectShadowPartBuilder builder = OneMask();
        c.spoil(builder.Part());
        smp::PreparedLists lists;
        const char* fault = smp::BuildLists(builder.Part(), {}, c.range, lists);
        // The accepting branch streams fault only when its expectation fails, and then it is not
        // null.
        if (c.fault)
            EXPECT_STREQ(fault, c.fault) << c.name;
        else
            EXPECT_EQ(fault, nullptr) << c.name << ": " << fault;
    }
}

// Draws and object records are numbered through all groups: early captures, then late captures,
// then receivers. One early, one late and two receiver draws put the groups at 0, 1 and 2 and give
// four objects.
TEST(ShadowMaskPassLists, CapturesAndReceiversBecomeGroupsInOrder) {
    ObjectShadowPartBuilder builder = OneMask();
    builder.Key(7).EmptyReceiverSet(7);
    // Added after key 7, this draw still joins key 5's receiver group, so that group counts 2.
    builder.Receiver(5, 0, 3, Lookup);
    smp::PreparedLists lists;
    ASSERT_EQ(smp::BuildLists(builder.Part(), {}, LargeRange, lists), nullptr);
    ASSERT_EQ(lists.early.size(), 1u);
    EXPECT_EQ(lists.early[0].firstDraw, 0u);
    EXPECT_EQ(lists.early[0].clear, 1);
    ASSERT_EQ(lists.late.size(), 1u);
    EXPECT_EQ(lists.late[0].firstDraw, 1u);
    EXPECT_EQ(lists.late[0].clear, 0);
    ASSERT_EQ(lists.receivers.size(), 1u) << "an empty receiver set draws nothing";
    EXPECT_EQ(lists.receivers[0].firstDraw, 2u);
    EXPECT_EQ(lists.receivers[0].drawCount, 2u);
    ASSERT_EQ(lists.objects.size(), 4u);
    // Object 1 is the late capture's: its three colour values come through unchanged and the
    // fourth component is 1.
    EXPECT_FLOAT_EQ(lists.objects[1].color[0], 0.5f);
    EXPECT_FLOAT_EQ(lists.objects[1].color[1], 0.25f);
    EXPECT_FLOAT_EQ(lists.objects[1].color[3], 1.0f);
    EXPECT_EQ(lists.draws[2].depthTest, 1);
}

class ShadowMaskPassFakeTest : public FakeBackendTest {
protected:
    void TearDown() override {
        // The base class has to tear down first: the backend's own objects would otherwise still
        // be in the count, which must reach 0.
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    // serial is the frame being prepared, completed the last frame the GPU has finished; a retired
    // mask goes once completed reaches its last use.
    bool Prepare(const RS::ObjectShadowPart& part, std::uint64_t serial, std::uint64_t completed) {
        return smp::Prepare(VK_NULL_HANDLE, 0, {64, 64}, part, {}, serial, completed);
    }
    // at() throws for a missing key, so ask only for a key that the last successful Prepare
    // listed.
    static VkImage MaskImage(std::uint64_t key) { return smp::Current().masks.at(key).color.image; }
};

TEST_F(ShadowMaskPassFakeTest, MasksAreRetiredAndDestroyedAfterTheirLastFrame) {
    ASSERT_TRUE(BringUp());
    const RS::ObjectShadowPart listed = OneMask().Part();
    ObjectShadowPartBuilder empty(128);
    ASSERT_TRUE(Prepare(listed, 1, 0));
    const VkImage first = MaskImage(5);
    EXPECT_EQ(smp::Current().masks.at(5).lastUse, 1u);
    EXPECT_EQ(smp::Current().masks.at(5).color.width, 128u);
    // Dropped: retired, kept while the GPU may still draw its frame.
    ASSERT_TRUE(Prepare(empty.Part(), 2, 0));
    EXPECT_TRUE(smp::Current().masks.empty());
    ASSERT_EQ(smp::Current().retired.size(), 1u);
    // Listed again before that: a new mask.
    ASSERT_TRUE(Prepare(listed, 3, 0));
    // The retired mask still owns the first image, so the two handles cannot be equal by reuse.
    EXPECT_NE(MaskImage(5), first);
    EXPECT_EQ(smp::Current().retired.size(), 1u);
    // The completed serial passes the old mask's frame: it goes.
    const std::size_t live = kit.LiveObjects();
    // Completed 1 equals the old mask's last use, which is enough. Key 5 keeps its present mask,
    // so nothing new is made and the live count falls by exactly the old mask's objects.
    ASSERT_TRUE(Prepare(listed, 4, 1));
    EXPECT_TRUE(smp::Current().retired.empty());
    EXPECT_EQ(kit.LiveObjects(), live - 5) << "image, two views, the pool and its set";
    // Another size: the mask is retired and made anew at the new size, the frame goes on.
    const VkImage second = MaskImage(5);
    ASSERT_TRUE(Prepare(OneMask(256).Part(), 5, 3));
    EXPECT_NE(MaskImage(5), second);
    EXPECT_EQ(smp::Current().masks.at(5).color.width, 256u);
    // The 128 mask was last used by serial 4 and only 3 has completed, so it has to wait.
    EXPECT_EQ(smp::Current().retired.size(), 1u);
    // A refused part (key 0) fails with its line; the masks stay as they were.
    RS::ObjectShadowPart zero = OneMask(256).Part();
    zero.projectorIds.push_back(0);
    EXPECT_FALSE(Prepare(zero, 6, 5));
    EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{"Vulkan: shadow masks refused: A shadow mask key is 0"});
    // Completed 5 has passed serial 4, so even the refused call destroyed the retired 128 mask.
    EXPECT_TRUE(smp::Current().retired.empty());
    EXPECT_EQ(smp::Current().masks.size(), 1u);
    // A mask that cannot be made fails the frame and leaves no half-made mask.
    kit.Fail("vkCreateDescriptorPool", VK_ERROR_OUT_OF_DEVICE_MEMORY, 0, 1);
    ObjectShadowPartBuilder other = OneMask(256);
    other.Key(9);
    EXPECT_FALSE(Prepare(other.Part(), 7, 6));
    EXPECT_FALSE(smp::Current().masks.contains(9));
    EXPECT_EQ(TakeLines("[error]"),
              (std::vector<std::string>{"Vulkan: create shadow mask descriptor pool failed (-2)",
                                        "Vulkan: shadow masks refused: A shadow mask could not be made"}));
}

TEST_F(ShadowMaskPassFakeTest, FramesCaptureEarlyThenReceiveThenCaptureLate) {
    ASSERT_TRUE(BringUp());
    ASSERT_TRUE(BuildTestSwapchain(
        {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)}));
    const auto fill = [](Engine::Render::SceneFrame& scene) {
        // The builder takes the frame's size before the next line replaces the whole scene.
        SceneFrameBuilder builder(scene.width, scene.height);
        scene = builder.Take();
        scene.objectShadows = OneMask().Part();
    };
    // Drops what bring-up recorded, so the indices below belong to this frame alone.
    kit.renderings.clear();
    ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, fill));
    // The mask's renderings: the early capture (cleared), then the receivers into the frame's target,
    // then the late capture (loaded).
    const VkImageView mask = smp::Current().masks.at(5).color.attachmentView;
    std::vector<std::size_t> captures;
    for (std::size_t i = 0; i < kit.renderings.size(); ++i)
        if (kit.renderings[i].view == mask)
            captures.push_back(i);
    // Must stop the test on failure, because both entries are indexed below.
    ASSERT_EQ(captures.size(), 2u);
    EXPECT_EQ(kit.renderings[captures[0]].load, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(kit.renderings[captures[1]].load, VK_ATTACHMENT_LOAD_OP_LOAD);
    EXPECT_EQ(kit.renderings[captures[0]].extent.width, 128u);
    int receivers = 0;
    // Looks only between the two captures. The 64 wide target and the load tell receivers from the
    // 128 wide mask; other passes could match too, hence at least one.
    for (std::size_t i = captures[0] + 1; i < captures[1]; ++i)
        receivers += kit.renderings[i].extent.width == 64 && kit.renderings[i].load == VK_ATTACHMENT_LOAD_OP_LOAD;
    EXPECT_GE(receivers, 1);
    DestroyTestSwapchain();
}

} // namespace
