// An idle frame of the menus with an open page of 60 widgets (a menu frame with 20 rows of a label and
// two buttons): the controller's tick and draw against the page's own layout, update and draw called
// directly (goal: at most 1.2 times the direct calls), and the heap allocations of an idle frame (goal 0).
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/UIFrame.h"
#include "menus/Canvas.h"
#include "menus/MenuDraw.h"
#include "menus/Menus.h"
#include "resources/GameResourceLoader.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Menu = Engine::Menu;

constexpr int Rows = 20;
constexpr int Frames = 600;

struct FontScope {
    FontScope() {
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(
            std::vector<std::string>{Karnwick::Testing::DejaVuSansPath().string()});
    }
    ~FontScope() { Engine::UI::ClearFontSets(); }
};

std::unique_ptr<Engine::UI::Page> ControlsPage() {
    using namespace Engine::UI;
    auto page = std::make_unique<Page>();
    MenuFrame* frame = AddMenuFrame(page->Widgets(), 0);
    frame->SetTitle("Controls");
    Container* body = frame->SetBodyPanel(true, 0.8f);
    body->linePitch = 0.04f;
    for (int i = 0; i < Rows; ++i) {
        Container* row = AddContainer(body->OwnChildren(), 1);
        row->spacing = 0.01f;
        row->SetChildLayout(AddText(row->OwnChildren(), "Action " + std::to_string(i)), 2.0f);
        row->SetChildLayout(AddButton(row->OwnChildren(), "Key " + std::to_string(i)), 1.0f);
        row->SetChildLayout(AddButton(row->OwnChildren(), "Pad " + std::to_string(i)), 1.0f);
    }
    return page;
}

Engine::Render::UIFrame& Frame() {
    static Engine::Render::UIFrame frame;
    frame.width = 1280;
    frame.height = 960;
    frame.vertices.clear();
    frame.batches.clear();
    return frame;
}

// The controller with the page open and idle, as after its fade-in.
struct OpenPage {
    OpenPage() {
        Menu::SetMenuWindowSizeForTesting(1280, 960);
        Menu::ControllerState& c = Menu::Controller();
        c.menuLoader = &loader;
        c.page = ControlsPage();
        c.currentId = 23;
        c.fade = 1.0f;
        c.pointerVisible = true;
        c.mouseInUse = true;
        c.pointerX = 640.0f;
        c.pointerY = 480.0f;
    }
    ~OpenPage() {
        Menu::CloseMenus();
        Menu::Controller() = Menu::ControllerState{};
        Menu::SetMenuWindowSizeForTesting(0, 0);
    }
    Engine::Resource::GameResourceLoader loader{nullptr};
};

void IdleFrame() {
    Menu::Tick(1.0f / 60.0f);
    Menu::Draw(Frame());
    Engine::UI::EndTextFrame();
}

// The same page's own layout, update and draw, as the controller's idle frame runs them.
struct DirectPage {
    DirectPage() {
        pointer.pointer = {0.5f, 0.5f};
        pointer.pointerActive = true;
        pointer.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        tick.pointer = {0.5f, 0.5f};
        tick.pointerActive = true;
        tick.dt = 1.0f / 60.0f;
        tick.realElapsed = 1.0 / 60.0;
    }
    void Frame() {
        Engine::Render::UIFrame& frame = ::Frame();
        const Engine::UI::DrawContext context{&frame, &loader, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f};
        page->Layout(pointer);
        page->Update(tick);
        page->Draw(context);
        Engine::UI::EndTextFrame();
    }
    std::unique_ptr<Engine::UI::Page> page = ControlsPage();
    Engine::Resource::GameResourceLoader loader{nullptr};
    Engine::UI::PointerState pointer;
    Engine::UI::FrameState tick;
};

// Both in turn within each iteration, so that they meet the same machine.
void IdleMenuFrame(benchmark::State& state) {
    const FontScope fonts;
    const OpenPage open;
    DirectPage direct;
    for (int i = 0; i < 10; ++i) {
        IdleFrame();
        direct.Frame();
    }
    Karnwick::Bench::TimeAlternately(
        state, [] { IdleFrame(); }, [&direct] { direct.Frame(); });
}
BENCHMARK(IdleMenuFrame)->UseManualTime()->Repetitions(5)->Unit(benchmark::kMicrosecond);

// Heap allocations of idle frames once the first frames have warmed the caches.
double AllocationsPerIdleFrame() {
    const FontScope fonts;
    const OpenPage open;
    for (int i = 0; i < 10; ++i)
        IdleFrame();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < Frames; ++i)
        IdleFrame();
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Frames;
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ratio = reporter.Counter("IdleMenuFrame", "engine_per_reference");
    if (ratio > 0.0)
        std::printf(
            "idle menu frame of a %d-widget page through the controller: engine %.1f us, reference (the "
            "page's own layout, update and draw) %.1f us, engine/reference time ratio %.3f (goal at most "
            "1.2; median of the repetitions)\n",
            Rows * 3, reporter.Seconds("IdleMenuFrame") * 1e6,
            reporter.Counter("IdleMenuFrame", "reference_us"), ratio);
    std::printf("heap allocations per idle menu frame: %.3f (goal 0)\n", AllocationsPerIdleFrame());
    return 0;
}
