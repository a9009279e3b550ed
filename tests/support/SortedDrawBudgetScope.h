// The front end's sorted-draw budget switched on and emptied for a test (as the renderer start leaves it),
// and the particle-system draw of the sorted pass as a test sets it; both put back on leaving.
#pragma once

#include "render/dx9/sorted/SortedDrawList.h"
#include "render/scene/SortKeys.h"

namespace Karnwick::Testing {

class SortedDrawBudgetScope {
public:
    SortedDrawBudgetScope()
        : saved_(Engine::Render::SortedDraws()),
          savedDraw_(Engine::Render::DX9::CurrentSortedParticleDraw()) {
        Engine::Render::SortedDraws().enabled = true;
        Engine::Render::ResetSortedDraws();
    }
    ~SortedDrawBudgetScope() {
        Engine::Render::SortedDraws() = saved_;
        Engine::Render::DX9::SetSortedParticleDraw(savedDraw_);
    }
    SortedDrawBudgetScope(const SortedDrawBudgetScope&) = delete;
    SortedDrawBudgetScope& operator=(const SortedDrawBudgetScope&) = delete;

private:
    Engine::Render::SortedDrawBudget saved_;
    Engine::Render::DX9::SortedParticleDraw savedDraw_;
};

} // namespace Karnwick::Testing
