#include "render/dx9/objects/BonedObjectDraw.h"

#include "ObjectDrawSetup.h"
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
