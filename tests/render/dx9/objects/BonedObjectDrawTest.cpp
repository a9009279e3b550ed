/*
 * Draws objects through the per-frame object draw and reads two journals to check what happens
 * around a container. The first test follows the recorded steps to see when the full viewport pass
 * runs, and that the owner record and the transform stack are clear afterwards. The second calls
 * the scene object draw directly with an owner record of its own and checks how many lights a
 * child is drawn with. Both journals are pointers to locals, so each is withdrawn before its test
 * ends.
 */
#include "render/dx9/objects/BonedObjectDraw.h"
#include "render/dx9/objects/SceneObjectDraw.h"

#include "ObjectDrawSetup.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::ObjectDrawSetup;

TEST(Dx9BonedObjectDrawTest, TheThirdGamesFullViewportPassRunsOncePerFrameBeforeTheFirstListedContainer) {
    struct Case {
        int game;
        long passes;
    };
    for (const Case c : {Case{2, 1}, Case{1, 0}}) {
        ObjectDrawSetup setup(c.game);
        ASSERT_NE(setup.context, nullptr);
        setup.context->worldFrame.thirdGame = c.game == 2 ? 1 : 0;
        const ObjectDrawFrame frame(setup.context, Engine::Math::Transform::Value::Identity(), 1.5707964f);
        vur::ziz::GameObject& first = setup.world.Builder().Object(0x2).Get();
        vur::ziz::GameObject& second = setup.world.Builder().Object(0x2).Get();
        std::vector<std::string> journal;
        vur::render::SetStepJournal(&journal);
        // The nested draw comes first and must not start the pass. The first listed draw notes its
        // own object draw before the pass, which makes two such entries ahead of it; the second
        // listed draw must not run the pass again.
        frame.Draw(&first, ObjectEntry::Nested);
        frame.Draw(&first, ObjectEntry::Listed);
        frame.Draw(&second, ObjectEntry::Listed);
        vur::render::SetStepJournal(nullptr);
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "full viewport pass"), c.passes) << c.game;
        if (c.passes) {
            const auto pass = std::find(journal.begin(), journal.end(), "full viewport pass");
            EXPECT_EQ(std::count(journal.begin(), pass, "object draw"), 2)
                << "the nested draw does not run it";
        }
        EXPECT_EQ(*frame.Context().ownerRecord, nullptr)
            << "the owner record is withdrawn after the container";
        EXPECT_EQ(setup.context->transformStack.top, 0);
    }
}

} // namespace

#include "render/dx9/objects/DrawJournal.h"
#include "support/MeshObjectKit.h"

namespace {

TEST(Dx9BonedObjectDrawTest, ChildrenAreLitByTheLightsTheirContainerCaptured) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    Karnwick::Testing::MeshObjectKit kit(setup.world, {0, 100, 0}); // far from every light of the frame
    kit.Object().visual->visualFlags = 0x0D22513Fu;                 // lit
    OwnerDrawRecord container;
    container.lightsCaptured = 1;
    container.lights.lightCount = 2;
    // The context holds the address of this pointer, not of the record, so setting the pointer to
    // null below withdraws the container's lights without touching the context.
    const OwnerDrawRecord* record = &container;
    ObjectDrawContext context = setup.frame->Context();
    context.ownerRecord = &record;
    std::vector<ObjectDrawRecord> journal;
    std::vector<ObjectDrawRecord>* previous = SetObjectDrawJournal(&journal);
    DrawSceneObject(context, &kit.Object(), ObjectEntry::Nested, nullptr, false, nullptr);
    record = nullptr;
    DrawSceneObject(context, &kit.Object(), ObjectEntry::Nested, nullptr, false, nullptr);
    SetObjectDrawJournal(previous);
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].lights, 2u) << "the container's lights";
    EXPECT_EQ(journal[1].lights, 0u) << "on its own: no light reaches it";
}

} // namespace
