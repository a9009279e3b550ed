// What a renderer start changes outside the renderer's own records (window title, debug UI, the
// front end's selection and flags, the projection session, the screen effects, the random state, the
// gamma ramp), put back when the scope ends.
#pragma once

#include "core/Random.h"
#include "core/RendererSelection.h"
#include "debug/DebugUi.h"
#include "fx/screen/ScreenState.h"
#include "render/Renderer.h"
#include "render/dx9/Direct3D9.h"
#include "world/view/ProjectionSession.h"

#include <cstdint>

namespace Karnwick::Testing {

class FrontEndState {
public:
    FrontEndState()
        : random_(Engine::Core::SimulationRandomState()),
          debugUiBefore_(Engine::Debug::IsDebugUiInitialized()) {}
    ~FrontEndState() {
        using namespace Engine;
        Render::RestoreWindowTitle();
        // A debug UI the renderer start made goes; one made before (the Direct3D 9 fixture's) stays.
        if (!debugUiBefore_)
            Debug::ShutdownDebugUi();
        Render::DX9::SetActive(false);
        Render::Selection() = {};
        Render::Flags() = {};
        World::CurrentProjectionSession() = nullptr;
        FX::ScreenEffects::ShutdownDefaults();
        Core::SimulationRandomState() = random_;
        Render::StoreGammaRamp(Render::GammaRamp::Identity().levels);
    }
    FrontEndState(const FrontEndState&) = delete;
    FrontEndState& operator=(const FrontEndState&) = delete;

private:
    std::uint32_t random_;
    bool debugUiBefore_;
};

} // namespace Karnwick::Testing
