// What the Direct3D 9 world's layered geometry submissions were given, and the state around each: while
// a log lives it observes every submission (and stops observing when it goes).
//
//   LayeredGeometryLog log;
//   DrawSegmentChains(context);
//   ASSERT_EQ(log.draws.size(), 1u);
//   EXPECT_EQ(log.draws[0].renderFlagsNow & 0x810u, 0x810u);
#pragma once

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/WorldPasses.h"
#include "world/view/ViewProjection.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

class LayeredGeometryLog {
public:
    struct Draw {
        Engine::Render::DX9::LayeredGeometryDraw draw;
        // The renderer's words, current object and the view frame's world transform during the draw.
        std::uint32_t renderFlagsNow = 0;
        std::uint32_t sceneFlagsNow = 0;
        const void* currentObject = nullptr;
        Engine::Math::Transform::Value world = Engine::Math::Transform::Value::Identity();
    };

    LayeredGeometryLog() {
        Engine::Render::DX9::SetLayeredGeometryObserver(
            [this](vur::render::PcRenderContext* context, const Engine::Render::DX9::LayeredGeometryDraw& d) {
                Draw& seen = draws.emplace_back();
                seen.draw = d;
                seen.renderFlagsNow = context->flagWords.render;
                seen.sceneFlagsNow = context->flagWords.scene;
                seen.currentObject = context->worldFrame.currentObject;
                if (context->viewFrame)
                    seen.world = context->viewFrame->currentWorld;
            });
    }
    ~LayeredGeometryLog() { Engine::Render::DX9::SetLayeredGeometryObserver({}); }
    LayeredGeometryLog(const LayeredGeometryLog&) = delete;
    LayeredGeometryLog& operator=(const LayeredGeometryLog&) = delete;

    std::vector<Draw> draws;
};

} // namespace Karnwick::Testing
