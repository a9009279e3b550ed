#include "render/dx9/world/NodeListPhase.h"
#include "support/NodeKit.h"

#include <gtest/gtest.h>

namespace {

using Karnwick::Testing::NodeKit;
using Node = vur::ziz::RenderManagerNode;

TEST(Dx9NodeListPhase, TakesTheActiveNodesThatAreNotSuspended) {
    NodeKit kit;
    vur::ziz::NodeList& list = kit.List(vur::ziz::AutoList);
    for (const std::uint16_t flags : {0x0, 0x1, 0x9, 0x81, 0x80, 0x101}) {
        list.push_back(Node::Create(1, 1024, nullptr));
        list.back()->flags = flags;
    }
    list.push_back(nullptr);
    EXPECT_EQ(Engine::Render::DX9::RenderManagerNodeListPhase(nullptr, kit.World(), list, 0), 3u);
    EXPECT_EQ(Engine::Render::DX9::RenderManagerNodeListPhase(nullptr, kit.World(), kit.List(1), 1), 0u);
}

} // namespace
