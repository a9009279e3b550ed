// A traced renderer inside its scene, a drawn world of a game and the frame's per-object draw, for the
// object-draw tests.
#pragma once

#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/RenderWorldKit.h"
#include "support/SortedDrawBudgetScope.h"

#include <memory>
#include <vector>

namespace Karnwick::Testing {

struct ObjectDrawSetup {
    explicit ObjectDrawSetup(int game = 1) : world(game) {
        // The trace opened by the fixture also holds whatever activation and this frame call on
        // the device. Clearing it afterwards lets Draws() return the test's own draws alone. The
        // frame is rendered only when activation left the context outside a scene.
        if (context && !context->inScene)
            Engine::Render::DX9::RenderFrame();
        fixture.Layer().Recorder().ClearTrace();
        Engine::Render::DX9::WorldFrameQueues().BeginFrame();
        frame = std::make_unique<Engine::Render::DX9::ObjectDrawFrame>(
            context, Engine::Math::Transform::Value::Identity(), 1.5707964f);
    }
    ~ObjectDrawSetup() { Engine::Render::DX9::WorldFrameQueues().BeginFrame(); }

    std::vector<TraceEntry> Draws() {
        return Only(fixture.Layer().Trace(), {Engine::Render::DX9::D3D9::Method::DrawPrimitiveUP});
    }
    static Dx9RendererOptions Traced() {
        Dx9RendererOptions options;
        options.trace = true;
        return options;
    }

    SortedDrawBudgetScope sortedBudget;
    Dx9RendererFixture fixture{Traced()};
    // Initialisers run in declaration order, so the fixture has to stand above this line and the
    // world below it. Destruction runs the other way: the object-draw frame goes first, then the
    // world, and the fixture that owns the renderer goes after both.
    vur::render::PcRenderContext* context = fixture.Activate();
    RenderWorldKit world;
    std::unique_ptr<Engine::Render::DX9::ObjectDrawFrame> frame;
};

} // namespace Karnwick::Testing
